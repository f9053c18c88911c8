// The host program as a process, on a data folder, runtime folder and program folder of its own:
// the program is copied beside a stand-in application library and the stand-in core, so it
// runs exactly as installed and never meets the user's own client.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runner/platform/proxy_settings_backend.h"
#include "test_support/task_runner.h"
#include "vosk_version.h"

namespace vosk {
namespace {

using platform::FileProxySettingsBackend;
using platform::PerConnectionProxyOptions;

// Bounded wait for another process; each step the program takes comes within a second or two.
constexpr int kProcessWaitMs = 30000;

class HostProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    const QDir root(root_.path());
    for (const char* folder : {"program", "config", "run", "appdata", "work"}) ASSERT_TRUE(root.mkpath(folder));
    QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program_ = root.filePath("program/VoskVPN");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VOSK_HOST_BINARY), program_));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VOSK_STAND_IN_APP), root.filePath("program/libvoskapp.so")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VOSK_SIM_CORE), root.filePath("program/libvosk.so")));
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    env_.insert("QT_QUICK_BACKEND", "software");
    env_.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env_.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    env_.insert("VOSK_APP_DATA_DIR", root.filePath("appdata"));
    env_.remove("VOSK_SETTINGS_FILE");
    env_.remove("VOSK_SIM_FAULT");
  }

  QString Path(const QString& relative) const { return QDir(root_.path()).filePath(relative); }
  QString StartupLog() const { return Path("config/Vosk/VoskVPN/logs/startup.log"); }
  QString ProxyStore() const { return Path("config/Vosk/system_proxy_settings"); }
  QString ProxyBackup() const { return Path("config/Vosk/VoskVPN/proxy_backup.json"); }

  void Start(QProcess& host, const QStringList& arguments = {}) {
    host.setProcessEnvironment(env_);
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start(program_, arguments);
    ASSERT_TRUE(host.waitForStarted(10000));
  }

  // Reads the program's output until a line holds `text`; false when it ends first or time runs out.
  bool WaitFor(QProcess& host, QByteArray& out, const QByteArray& text) {
    return test::detail::spinUntil(
        [&] {
          out += host.readAllStandardOutput();
          return out.contains(text) || host.state() == QProcess::NotRunning;
        },
        kProcessWaitMs) &&
           out.contains(text);
  }

  void Send(QProcess& host, const QByteArray& line) {
    host.write(line + "\n");
    host.waitForBytesWritten(5000);
  }

  // Quits through the application and expects a clean exit.
  void Quit(QProcess& host, QByteArray& out) {
    Send(host, "quit");
    ASSERT_TRUE(host.waitForFinished(kProcessWaitMs)) << out.toStdString();
    out += host.readAllStandardOutput();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
  }

  static QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The log without the heartbeat's alive lines, which a running first instance keeps adding.
  static QByteArray WithoutHeartbeat(const QByteArray& log) {
    QByteArray kept;
    for (const QByteArray& line : log.split('\n'))
      if (!line.contains(".. alive +")) kept += line + '\n';
    return kept;
  }

  QTemporaryDir root_;
  QString program_;
  QProcessEnvironment env_;
};

TEST_F(HostProgramTest, ASecondStartHandsItsLinkOverExitsZeroLeavesTheLogAloneAndShowsTheHiddenFirst) {
  QProcess first;
  Start(first, {"--minimized", "qzbvoskapp://invite?code=FIRST1"});
  QByteArray out;
  ASSERT_TRUE(WaitFor(first, out, "app: started")) << out.toStdString();
  // The program gave the application object the build's version, and its own link among the
  // arguments (the application's initial link).
  EXPECT_TRUE(out.contains("version=" VOSK_VERSION_TEXT " ")) << out.toStdString();
  EXPECT_TRUE(out.contains("arguments=--minimized qzbvoskapp://invite?code=FIRST1")) << out.toStdString();
  // Settled: the window is up and the core's preload thread has finished its lines.
  ASSERT_TRUE(test::detail::spinUntil(
      [&] {
        const QByteArray log = ReadFile(StartupLog());
        return log.contains("entering message loop") && log.contains("libvosk: LoadLibrary done");
      },
      kProcessWaitMs))
      << ReadFile(StartupLog()).toStdString();
  const QByteArray log_before = WithoutHeartbeat(ReadFile(StartupLog()));

  QProcess second;
  Start(second, {"--minimized", "QZBVOSKAPP://open?code=SECOND2&x=%E4%B8%AD"});
  ASSERT_TRUE(second.waitForFinished(kProcessWaitMs));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(second.readAllStandardOutput().contains("app: started")) << "a second application ran";

  // The hidden first window comes up and its application receives the second start's link as
  // it was given (nothing else of its arguments).
  EXPECT_TRUE(WaitFor(first, out, "app: visible=1")) << out.toStdString();
  EXPECT_TRUE(WaitFor(first, out, "app: link QZBVOSKAPP://open?code=SECOND2&x=%E4%B8%AD\n")) << out.toStdString();
  EXPECT_EQ(out.count("app: link "), 1) << out.toStdString();

  // A start without a link only raises the window.
  QProcess third;
  Start(third);
  ASSERT_TRUE(third.waitForFinished(kProcessWaitMs));
  EXPECT_EQ(third.exitCode(), 0);
  // The first instance may add its own lines since (its first frame once shown); the second
  // start neither emptied the log nor wrote a banner or a start step of its own.
  const QByteArray log_after = WithoutHeartbeat(ReadFile(StartupLog()));
  ASSERT_TRUE(log_after.startsWith(log_before.chopped(1))) << log_after.toStdString();
  const QByteArray added = log_after.mid(log_before.size() - 1);
  EXPECT_FALSE(added.contains("===") || added.contains("wWinMain") || added.contains("OnCreate")) << added.toStdString();
  Quit(first, out);
}

TEST_F(HostProgramTest, OnlyTheExactMinimizedArgumentStartsHidden) {
  const std::pair<const char*, bool> cases[] = {{"--minimized", false}, {"--Minimized", true}, {"--minimized=1", true}, {"", true}};
  for (const auto& [argument, shown] : cases) {
    QProcess host;
    Start(host, QString::fromLatin1(argument).isEmpty() ? QStringList() : QStringList{QString::fromLatin1(argument)});
    QByteArray out;
    ASSERT_TRUE(WaitFor(host, out, "app: started")) << argument << out.toStdString();
    Send(host, "visible?");
    ASSERT_TRUE(WaitFor(host, out, "app: visible=")) << argument;
    EXPECT_EQ(out.contains("app: visible=1"), shown) << argument << "\n" << out.toStdString();
    // The window's creation still ends as usual, hidden or not.
    EXPECT_TRUE(test::detail::spinUntil(
        [&] { return ReadFile(StartupLog()).contains("OnCreate: done (window shown, first frame requested)"); },
        kProcessWaitMs))
        << argument;
    Quit(host, out);
  }
}

TEST_F(HostProgramTest, QuittingWhileConnectedStopsTheCoreAndPutsTheUsersProxyBack) {
  PerConnectionProxyOptions users;
  users.flags = platform::kProxyTypeDirect | platform::kProxyTypeAutoProxyUrl;
  users.autoconfig_url = u"http://127.0.0.1:9/users.pac";
  users.proxy_bypass = u"<local>";
  FileProxySettingsBackend store(std::filesystem::path(ProxyStore().toStdString()));
  std::uint32_t error = 0;
  ASSERT_TRUE(store.Apply(users, error));

  QTcpServer probe;  // a free loopback port for the mixed inbound
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();

  QProcess host;
  Start(host);
  QByteArray out;
  ASSERT_TRUE(WaitFor(host, out, "app: started")) << out.toStdString();
  Send(host, "connect " + QByteArray::number(port) + " " + Path("work").toUtf8());
  ASSERT_TRUE(WaitFor(host, out, "app: conn")) << out.toStdString();
  ASSERT_TRUE(out.contains("app: connected")) << out.toStdString();

  PerConnectionProxyOptions live;
  ASSERT_TRUE(store.Query(live, error));
  EXPECT_TRUE(live.flags & platform::kProxyTypeProxy);
  EXPECT_EQ(live.proxy_server, u"127.0.0.1:" + QString::number(port).toStdU16String());
  EXPECT_TRUE(QFileInfo::exists(ProxyBackup()));

  Quit(host, out);
  EXPECT_TRUE(out.contains("app: at quit mixed port closed")) << out.toStdString();
  ASSERT_TRUE(store.Query(live, error));
  EXPECT_EQ(live, users);
  EXPECT_FALSE(QFileInfo::exists(ProxyBackup()));
}

TEST_F(HostProgramTest, AWindowThatCannotComeUpEndsWithCodeOneAfterTheUsualCleanUp) {
  // A proxy left set by a run that crashed while connected: the VPN plugin, which comes up with
  // the window, puts the user's settings back before the window gives up.
  PerConnectionProxyOptions users;
  users.flags = platform::kProxyTypeDirect;
  FileProxySettingsBackend store(std::filesystem::path(ProxyStore().toStdString()));
  std::uint32_t error = 0;
  PerConnectionProxyOptions left = users;
  left.flags = platform::kProxyTypeDirect | platform::kProxyTypeProxy;
  left.proxy_server = u"127.0.0.1:7890";
  ASSERT_TRUE(store.Apply(left, error));
  QDir().mkpath(QFileInfo(ProxyBackup()).path());
  QFile backup(ProxyBackup());
  ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
  backup.write(R"({"enabled":false,"auto_detect":false,"server":"","bypass_list":"","auto_config_url":""})");
  backup.close();

  // Nothing can draw into the window: the application library is missing.
  ASSERT_TRUE(QFile::remove(Path("program/libvoskapp.so")));
  QProcess host;
  Start(host);
  ASSERT_TRUE(host.waitForFinished(kProcessWaitMs));
  EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host.exitCode(), 1) << host.readAllStandardError().toStdString();
  const QByteArray log = ReadFile(StartupLog());
  EXPECT_TRUE(log.contains("wWinMain: window.Create FAILED")) << log.toStdString();
  EXPECT_FALSE(log.contains("entering message loop"));
  PerConnectionProxyOptions live;
  ASSERT_TRUE(store.Query(live, error));
  EXPECT_EQ(live, users);
  EXPECT_FALSE(QFileInfo::exists(ProxyBackup()));
}

}  // namespace
}  // namespace vosk
