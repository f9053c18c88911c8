// Starts the real host program offscreen with a fresh data folder and checks what its first
// start leaves on disk.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_support/task_runner.h"

namespace vosk {
namespace {

TEST(HostStart, FirstStartWritesTheBootLineTheMarkerAndTheKeyFile) {
  // The binary's path comes from the environment. Without a built host the test is skipped rather
  // than failed.
  const QString binary = qEnvironmentVariable("VOSK_HOST_BINARY");
  if (binary.isEmpty() || !QFile::exists(binary)) GTEST_SKIP() << "host binary not built: " << binary.toStdString();
  QTemporaryDir data;
  // The host's own folders too (start-up log, instance lock), so this run never meets the
  // user's own client.
  QTemporaryDir host;
  QDir(host.path()).mkpath("config");
  QDir(host.path()).mkpath("run");
  // A runtime folder must be accessible to its owner alone, as the XDG rules demand and Qt checks.
  QFile::setPermissions(host.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", host.filePath("config"));
  env.insert("XDG_RUNTIME_DIR", host.filePath("run"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QT_QUICK_BACKEND", "software");
  env.insert("VOSK_APP_DATA_DIR", data.path());
  env.insert("VOSK_REPORT_FIRST_FRAME", "1");
  // Inherited values would point the host at real user data. With APPDATA gone, the migration
  // marker is expected to say "no-appdata".
  env.remove("APPDATA");
  env.remove("VOSK_SETTINGS_FILE");
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::SeparateChannels);
  // Taken before the start, so a run that crosses midnight can match either this day's log name or
  // the next.
  const QDate startDay = QDate::currentDate();
  program.start(binary, {});
  ASSERT_TRUE(program.waitForStarted(10000));

  QByteArray out;
  const QString keyFile = data.filePath("vsec.key");
  // Bounded waiting for another process; the first frame comes within a second or two.
  const bool ready = test::detail::spinUntil(
      [&] {
        out += program.readAllStandardOutput();
        return (out.contains("first-frame") && QFileInfo(keyFile).size() == 64) ||
               program.state() == QProcess::NotRunning;
      },
      30000);
  // The host gets no orderly shutdown, so everything checked from here on had to reach the disk
  // while it was running.
  program.kill();
  program.waitForFinished(5000);
  ASSERT_TRUE(ready) << "no first frame: " << out.toStdString() << program.readAllStandardError().toStdString();
  ASSERT_TRUE(out.contains("first-frame")) << program.readAllStandardError().toStdString();

  QStringList logs = QDir(data.filePath("logs")).entryList({"app-*.log"}, QDir::Files);
  // A fresh data folder must hold exactly one log, and indexing the list below relies on that.
  ASSERT_EQ(logs.size(), 1);
  const QString expectedName = QStringLiteral("app-%1.log").arg(startDay.toString("yyyyMMdd"));
  const QString nextDay = QStringLiteral("app-%1.log").arg(startDay.addDays(1).toString("yyyyMMdd"));
  EXPECT_TRUE(logs[0] == expectedName || logs[0] == nextDay) << logs[0].toStdString();
  QFile log(data.filePath("logs/" + logs[0]));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
  // Anchored at both ends so the whole line must match. The fraction of a second may have three or
  // six digits.
  const QRegularExpression bootLine(
      R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.(\d{3}|\d{6}) \[I\] boot channel=windows platform=windows compat=true helper=false$)");
  bool found = false;
  for (const QString& line : lines) found = found || bootLine.match(line).hasMatch();
  EXPECT_TRUE(found) << lines.join('\n').toStdString();

  QFile marker(data.filePath(".migrated_from_legacy_v1"));
  ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
  EXPECT_EQ(marker.readAll(), "no-appdata");
  QFile key(keyFile);
  EXPECT_EQ(key.size(), 64);
  // Masks out the owner bits and expects nothing left: neither group nor others may read or write
  // the key.
  EXPECT_EQ(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

}  // namespace
}  // namespace vosk
