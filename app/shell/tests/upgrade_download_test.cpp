// The installer's download, verification and start against a loopback server whose replies the
// test writes: a good download starts the installer from a fresh private folder and ends the
// program; every failure shows its message key, leaves no file behind and starts nothing.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "app/foundation/app_quit.h"
#include "app/foundation/service_registry.h"
#include "app/shell/update/installer_launcher.h"
#include "app/shell/update/upgrade_controller.h"
#include "scripted_http_server.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Stands in for the program's end: it keeps the options of each call and finishes at once, so the
// test process goes on and can check them.
class RecordingQuit final : public AppQuit {
 public:
  QCoro::Task<void> quit(Options options) override {
    calls.push_back(std::move(options));
    co_return;
  }
  std::vector<Options> calls;
};

// The fixed seed gives the same bytes, and so the same digest, in every run. The array may start
// uninitialised because the loop writes each byte.
QByteArray payload(int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(7);
  for (char& c : bytes) c = char(generator.bounded(256));
  return bytes;
}

// SHA-256 as 64 lower-case hexadecimal characters, the full length the digest cases below are cut
// from.
QString digestOf(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

// Runs a real controller against a local server, with recorders in place of the launcher and the
// quit service. The controller keeps a pointer to the launcher, so launcher and quit are declared
// before it and outlive it.
class UpgradeDownload : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  QTemporaryDir root;
  RecordingInstallerLauncher launcher;
  RecordingQuit quit;
  ScriptedHttpServer server;
  std::unique_ptr<UpgradeController> controller;
  // 300 KiB, which is 307200 bytes: below the 1 MiB cap set in SetUp, so a good download is not
  // refused for its size.
  const QByteArray installer = payload(300 * 1024);

  void SetUp() override {
    ServiceRegistry::instance().putExternal<AppQuit>(&quit);
    UpgradeController::Dependencies deps;
    deps.launcher = &launcher;
    deps.downloadRoot = root.path();
    InstallerDownload::Options options;
    // The scripted server speaks plain http on the loopback address; without this option its
    // addresses would be refused like the insecure ones tested below.
    options.allowLoopbackHttp = true;
    // 1 MiB lets the 300 KiB installer through and stops the 2 MiB body in the failure cases.
    options.maxBytes = 1024 * 1024;
    deps.download = options;
    controller = std::make_unique<UpgradeController>(std::move(deps));
  }
  void TearDown() override {
    // The controller goes first, so it is not left alive after its quit service has been taken out
    // of the registry.
    controller.reset();
    ServiceRegistry::instance().remove<AppQuit>();
  }

  // Takes the digest as an optional, so that a missing digest and an empty one can be told apart.
  // The last part of the path becomes the file name on disk.
  UpgradeArtifact artifact(std::optional<QString> sha256, const QString& path = QStringLiteral("/VoskVPN_latest.exe")) {
    return UpgradeArtifact{QStringLiteral("direct"), server.url(path), std::move(sha256), {}, {}};
  }
  void serve(const QByteArray& body) {
    // The body is captured by value, because the script runs when a request arrives, after serve
    // has returned.
    server.script = [body](QTcpSocket* s, const QByteArray&) { ScriptedHttpServer::reply(s, 200, body); };
  }
  // Every file and folder the controller left in the download root.
  QStringList leftovers() const {
    // Hidden entries are included, so a partial file with a leading dot would be found too.
    return QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
};

TEST_F(UpgradeDownload, VerifiedInstallerStartsFromAFreshPrivateFolderAndTheProgramEnds) {
  serve(installer);
  QList<double> progress;
  // Records each reported value; the controller is also the context object, so the connection ends
  // with it.
  QObject::connect(controller.get(), &UpgradeController::progressChanged, controller.get(),
                   [&] { progress << controller->progress(); });
  // The offer's digest in upper case matches the computed lower-case one.
  runTask(controller->download(artifact(digestOf(installer).toUpper())));

  ASSERT_EQ(launcher.opened.size(), 1) << controller->errorKey().toStdString();
  const QFileInfo file(launcher.opened.first());
  EXPECT_EQ(file.fileName(), "VoskVPN_latest.exe");
  EXPECT_EQ(file.absoluteDir().dirName().left(15), "VoskVPN-update-");
  // The prefix "VoskVPN-update-" has 15 characters and 16 more follow, so the folder name is 31
  // long.
  EXPECT_EQ(file.absoluteDir().dirName().size(), 15 + 16);
  // The private folder lies directly in the download root, with no level in between.
  EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), QFileInfo(root.path()).absoluteFilePath());
#ifndef Q_OS_WIN
  // Masks out the owner's bits: whatever is left for group or others must be nothing at all.
  EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions());
  // The platform's start runs the file itself, so the download is the owner's to run.
  EXPECT_TRUE(file.permissions().testFlag(QFile::ExeOwner));
  EXPECT_FALSE(file.permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther));
#endif
  QFile written(file.absoluteFilePath());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), installer);

  EXPECT_TRUE(controller->ready());
  EXPECT_FALSE(controller->downloading());
  EXPECT_FALSE(controller->failed());
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_DOUBLE_EQ(progress.last(), 1.0);
  // Progress may repeat a value but must not go back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The start of the installer is the end of the program, through the one quit path.
  ASSERT_EQ(quit.calls.size(), 1u);
  EXPECT_EQ(quit.calls[0].disconnectLimitMs, UpgradeController::kDisconnectLimitMs);
  EXPECT_EQ(quit.calls[0].delayMs, UpgradeController::kQuitDelayMs);
}

TEST_F(UpgradeDownload, EveryFailureShowsItsKeyAndLeavesNothingToStart) {
  struct Case {
    const char* name;
    ScriptedHttpServer::Script script;
    const char* key;
    bool digestOfPayload = true;
  };
  // A lambda cannot capture a member by value on its own, so a local copy is made for the scripts
  // to hold.
  const QByteArray body = installer;
  const Case cases[] = {
      {"not found", [](QTcpSocket* s, const QByteArray&) { ScriptedHttpServer::reply(s, 404, "missing"); },
       "upgrade.error.fileNotFound"},
      {"server trouble", [](QTcpSocket* s, const QByteArray&) { ScriptedHttpServer::reply(s, 503, "busy"); },
       "upgrade.error.server"},
      {"refused", [](QTcpSocket* s, const QByteArray&) { ScriptedHttpServer::reply(s, 403, "no"); },
       "upgrade.error.network"},
      {"no reply at all", [](QTcpSocket* s, const QByteArray&) { ScriptedHttpServer::close(s); }, "upgrade.error.network"},
      {"cut short",
       [body](QTcpSocket* s, const QByteArray&) {
         // Sends half the bytes but announces the full size, then closes, so the end of the stream
         // comes too early.
         ScriptedHttpServer::reply(s, 200, body.left(body.size() / 2), body.size());
         ScriptedHttpServer::close(s);
       },
       "upgrade.error.connection"},
      {"larger than announced",
       [body](QTcpSocket* s, const QByteArray&) {
         // No length announced: the body runs past the cap for an unannounced size.
         QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
         // 2 MiB with no announced length: the limit of 1 MiB has to be enforced while the bytes
         // arrive, as there is no size to check beforehand.
         s->write(head + QByteArray(2 * 1024 * 1024, 'x'));
         ScriptedHttpServer::close(s);
       },
       "upgrade.error.network"},
      {"wrong bytes", [](QTcpSocket* s, const QByteArray&) { ScriptedHttpServer::reply(s, 200, "not the installer"); },
       "upgrade.error.sha256Mismatch"},
      {"redirect away from https",
       [](QTcpSocket* s, const QByteArray&) {
         ScriptedHttpServer::reply(s, 302, "", 0, "Location: http://downloads.example.test/VoskVPN_latest.exe\r\n");
       },
       "upgrade.error.network"},
  };
  for (const Case& c : cases) {
    // All cases share one controller, so the recorders are emptied before each one. This also
    // shows that a failed download does not block the next.
    launcher.opened.clear();
    quit.calls.clear();
    server.script = c.script;
    // The digest is that of the real installer in each case, so "wrong bytes" arrives with status
    // 200 and fails only at the comparison.
    runTask(controller->download(artifact(digestOf(installer))));
    EXPECT_TRUE(controller->failed()) << c.name;
    EXPECT_FALSE(controller->downloading()) << c.name;
    EXPECT_FALSE(controller->ready()) << c.name;
    EXPECT_EQ(controller->errorKey(), QString::fromLatin1(c.key)) << c.name;
    EXPECT_TRUE(launcher.opened.isEmpty()) << c.name;
    EXPECT_TRUE(quit.calls.empty()) << c.name;
    // Checked after every case, so a leftover folder is reported under the name of the case that
    // made it.
    EXPECT_EQ(leftovers(), QStringList()) << c.name;
  }
}

TEST_F(UpgradeDownload, ARefusedConnectionIsAConnectionFailure) {
  UpgradeArtifact nowhere = artifact(digestOf(installer));
  // A port nobody listens on: the server's own, once it has closed.
  QTcpServer closed;
  // Port 0 lets the system choose a free port, whose number is read before the socket is closed
  // again.
  closed.listen(QHostAddress::LocalHost, 0);
  nowhere.url = QStringLiteral("http://127.0.0.1:%1/VoskVPN_latest.exe").arg(closed.serverPort());
  closed.close();
  runTask(controller->download(nowhere));
  // A refused connection has its own key; a connection that is accepted and then closed without a
  // reply gives "upgrade.error.network" in the test above.
  EXPECT_EQ(controller->errorKey(), "upgrade.error.connection");
  EXPECT_TRUE(launcher.opened.isEmpty());
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(UpgradeDownload, AStalledDownloadTimesOutAfterTheReceiveLimit) {
  bool sentHalf = false;
  server.script = [&](QTcpSocket* s, const QByteArray&) {
    // Sends 1000 of the announced 307200 bytes and leaves the socket open, so the download can
    // neither finish nor fail by itself.
    ScriptedHttpServer::reply(s, 200, installer.left(1000), installer.size());
    sentHalf = true;
  };
  TaskProbe<void> download(controller->download(artifact(digestOf(installer))));
  // The sockets are real, so the event loop has to turn until the first bytes have reached the
  // controller; only then is the fake clock moved.
  ASSERT_TRUE(detail::spinUntil([&] { return sentHalf && controller->progress() > 0; }, 10000));
  // The fixture leaves receiveMs at its default, so a fresh Options object holds the limit in
  // force. One millisecond short of it the download must still be waiting.
  clock.advance(InstallerDownload::Options().receiveMs - 1);
  EXPECT_FALSE(download.done());
  clock.advance(1);
  // The timeout fires on the fake clock, but the download may need further turns of the event loop
  // to finish.
  ASSERT_TRUE(detail::spinUntil([&] { return download.done(); }, 10000));
  EXPECT_EQ(controller->errorKey(), "upgrade.error.timeout");
  EXPECT_TRUE(launcher.opened.isEmpty());
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(UpgradeDownload, NothingIsFetchedWithoutADigestOrOverAnInsecureAddress) {
  serve(installer);
  struct Case {
    const char* name;
    UpgradeArtifact artifact;
    const char* key;
  };
  const QString good = digestOf(installer);
  // The four digest cases differ in kind: absent, empty, 40 of 64 characters, and the full length
  // with one character that is not hexadecimal. The address cases carry a good digest, so only the
  // address can be the reason for refusal.
  const Case cases[] = {
      {"no digest", artifact(std::nullopt), "upgrade.error.generic"},
      {"empty digest", artifact(QString()), "upgrade.error.generic"},
      {"short digest", artifact(good.left(40)), "upgrade.error.generic"},
      {"not hexadecimal", artifact(good.left(63) + QLatin1Char('z')), "upgrade.error.generic"},
      {"plain http elsewhere", UpgradeArtifact{"direct", "http://downloads.example.test/x.exe", good, {}, {}}, "upgrade.error.network"},
      {"another scheme", UpgradeArtifact{"direct", "file:///tmp/x.exe", good, {}, {}}, "upgrade.error.network"},
      {"credentials in the address", UpgradeArtifact{"direct", "https://user:pw@example.test/x.exe", good, {}, {}}, "upgrade.error.network"},
      {"empty address", UpgradeArtifact{"direct", "", good, {}, {}}, "upgrade.error.network"},
  };
  for (const Case& c : cases) {
    runTask(controller->download(c.artifact));
    EXPECT_EQ(controller->errorKey(), QString::fromLatin1(c.key)) << c.name;
    EXPECT_TRUE(controller->failed()) << c.name;
  }
  // No request reached the server, so the digest cases, which point at it, were refused before
  // anything was sent.
  EXPECT_EQ(server.requests, 0);
  EXPECT_TRUE(launcher.opened.isEmpty());
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(UpgradeDownload, AFailedStartKeepsTheInstallerAndATamperedOneIsNeverStarted) {
  serve(installer);
  // The launcher reports a failed start, although download and digest check went well.
  launcher.answer = InstallerLauncher::Result{false, QStringLiteral("ShellExecuteExW"), QStringLiteral("refused")};
  runTask(controller->download(artifact(digestOf(installer))));
  EXPECT_EQ(controller->errorKey(), "upgrade.error.openFailed");
  EXPECT_TRUE(controller->ready());  // the main button offers the installer again
  ASSERT_EQ(launcher.opened.size(), 1);
  const QString path = launcher.opened.first();
  EXPECT_TRUE(QFile::exists(path));
  // The program must not end when the installer did not start.
  EXPECT_TRUE(quit.calls.empty());

  // Another try starts the same file without a new download, after checking it again.
  launcher.answer = InstallerLauncher::Result{true, {}, {}};
  controller->pressMain();
  // pressMain returns no task to wait for, so the event loop turns until the launcher has been
  // called a second time.
  ASSERT_TRUE(detail::spinUntil([&] { return launcher.opened.size() == 2; }, 5000));
  EXPECT_EQ(launcher.opened[1], path);
  // Still the one request of the first download: the second start used the file on disk.
  EXPECT_EQ(server.requests, 1);
  EXPECT_EQ(quit.calls.size(), 1u);

  // Changed behind our back since: refused, and gone.
  QFile file(path);
  // Appending keeps path and name and changes only the content, so nothing but a new digest check
  // can notice it.
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("tampered");
  file.close();
  runTask(controller->reopenInstaller());
  EXPECT_EQ(controller->errorKey(), "upgrade.error.sha256Mismatch");
  EXPECT_FALSE(controller->ready());
  // The count stays at two: the changed file was not handed to the launcher.
  EXPECT_EQ(launcher.opened.size(), 2);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(UpgradeDownload, ASecondPressWhileDownloadingIsIgnored) {
  bool answered = false;
  QPointer<QTcpSocket> held;
  // Keeps the socket and sends no reply, which holds the first download open for as long as the
  // test needs.
  server.script = [&](QTcpSocket* s, const QByteArray&) { held = s; };
  TaskProbe<void> first(controller->download(artifact(digestOf(installer))));
  ASSERT_TRUE(detail::spinUntil([&] { return server.requests == 1; }, 5000));
  EXPECT_TRUE(controller->downloading());
  // runTask can return here only because the second call ends without waiting for the reply still
  // held back.
  runTask(controller->download(artifact(digestOf(installer))));  // returns at once
  EXPECT_EQ(server.requests, 1);
  // The QPointer would be null if the second call had made the first one drop its connection and
  // the socket had been deleted.
  ASSERT_TRUE(held);
  ScriptedHttpServer::reply(held, 200, installer);
  answered = true;
  ASSERT_TRUE(detail::spinUntil([&] { return first.done(); }, 10000));
  EXPECT_TRUE(answered);
  // Two calls, one start: the first download completes as usual once its reply is sent.
  EXPECT_EQ(launcher.opened.size(), 1);
}
