/*
 * Tests the log line format and the life of the log files: opening the daily log, capping and
 * rotating the core log, listing, and pruning by size and age. LogFilesTest gives its tests
 * temporary application folders and a fake clock that starts at 14:05:09.123 local time on 1 March
 * 2026, so stamps and file names can be compared exactly. Tests log through AppLogger or lay out
 * files with makeFile, call AppLogFiles and then look at what is on disk.
 */
#include "app/foundation/app_log_files.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/app_paths.h"
#include "test_support/fake_clock.h"
#include "test_support/temp_app_dirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace vosk {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

// An unreadable file gives an empty string, so a missing log shows up as a content mismatch in the
// caller.
QString readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Creates a file of the given size and age without writing content. The time is set last, after
// the resized file was closed, so that the change of size cannot replace it.
void makeFile(const QString& path, qint64 size, const QDateTime& mtime) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_TRUE(f.resize(size));
  f.close();
  // ReadWrite keeps the content; opening with WriteOnly again would cut the file back to zero
  // bytes.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(mtime, QFileDevice::FileModificationTime));
}

class LogFilesTest : public ::testing::Test {
 protected:
  // The daily log is process-wide and must be closed before dirs goes away, since Windows does not
  // normally delete a file that is open.
  void TearDown() override { AppLogFiles::closeDailyLog(); }
  test::TempAppDirs dirs;
  test::FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123), Qt::LocalTime).toMSecsSinceEpoch()};
  // Declared after clock, so it is destroyed before the clock it refers to.
  test::FakeClock::Scope scope{clock};
};

TEST(AppLoggerFormat, TimeHasMillisecondsOrMicroseconds) {
  const qint64 ms = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123), Qt::LocalTime).toMSecsSinceEpoch();
  // formatTime takes microseconds. The last three digits appear only when they are not zero, and
  // then padded: 7 extra microseconds give .123007, none give .123.
  EXPECT_EQ(AppLogger::formatTime(ms * 1000), "2026-03-01T14:05:09.123");
  EXPECT_EQ(AppLogger::formatTime(ms * 1000 + 456), "2026-03-01T14:05:09.123456");
  EXPECT_EQ(AppLogger::formatTime(ms * 1000 + 7), "2026-03-01T14:05:09.123007");
  const qint64 whole = QDateTime(QDate(2026, 12, 31), QTime(9, 0, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();
  // Whole seconds still show three digits.
  EXPECT_EQ(AppLogger::formatTime(whole * 1000), "2026-12-31T09:00:00.000");
}

TEST(AppLoggerFormat, LineWithAndWithoutError) {
  const qint64 us = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
  EXPECT_EQ(AppLogger::formatLine(us, 'W', "x", QString("boom")), "2026-03-01T14:05:09.123 [W] x | boom");
  EXPECT_EQ(AppLogger::formatLine(us, 'I', "y"), "2026-03-01T14:05:09.123 [I] y");
  // An error whose text is empty is still an error part.
  EXPECT_EQ(AppLogger::formatLine(us, 'E', "z", QString()), "2026-03-01T14:05:09.123 [E] z | ");
}

TEST_F(LogFilesTest, LevelsGoToTheDailyLogOfTheStartDate) {
  const QString logs = AppLogFiles::logsDir();
  ASSERT_EQ(logs, QDir(dirs.support()).filePath("logs"));
  AppLogger::info("before open");  // dropped: the file is not open yet
  AppLogFiles::openDailyLog(logs);
  ASSERT_EQ(AppLogFiles::dailyLogPath(), QDir(logs).filePath("app-20260301.log"));

  AppLogger::debug("console only");
  AppLogger::info("y");
  AppLogger::warn("x", QString("boom"));
  AppLogger::error("e", std::runtime_error("bad thing"));
  AppLogger::error("p", std::make_exception_ptr(std::logic_error("from ptr")));
  AppLogger::warn("w");
  // The stamp moves on to 2 March while the file name keeps the date on which the log was opened.
  clock.advance(24LL * 3600 * 1000);  // past midnight: still the start day's file
  AppLogger::info("next day");

  const QStringList lines = readAll(AppLogFiles::dailyLogPath()).split('\n');
  // Six lines that each end in a newline split into seven parts, the last one empty. The count
  // also proves that the message before opening and the debug message were not written.
  ASSERT_EQ(lines.size(), 7) << lines.join("\n").toStdString();
  EXPECT_EQ(lines[0], "2026-03-01T14:05:09.123 [I] y");
  EXPECT_EQ(lines[1], "2026-03-01T14:05:09.123 [W] x | boom");
  EXPECT_EQ(lines[2], "2026-03-01T14:05:09.123 [E] e | bad thing");
  EXPECT_EQ(lines[3], "2026-03-01T14:05:09.123 [E] p | from ptr");
  EXPECT_EQ(lines[4], "2026-03-01T14:05:09.123 [W] w");
  EXPECT_EQ(lines[5], "2026-03-02T14:05:09.123 [I] next day");
  EXPECT_EQ(lines[6], "");
  EXPECT_FALSE(QFile::exists(QDir(logs).filePath("app-20260302.log")));
}

TEST_F(LogFilesTest, ReopeningAppendsToTheSameDay) {
  // The file is laid out by hand before logsDir() is called, so the folder must be made here.
  QDir().mkpath(dirs.support() + "/logs");
  QFile f(dirs.support() + "/logs/app-20260301.log");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("earlier\n");
  f.close();
  AppLogFiles::openDailyLog(AppLogFiles::logsDir());
  AppLogger::info("later");
  // The whole content is compared, so both a truncated file and a missing line end would show.
  EXPECT_EQ(readAll(f.fileName()), "earlier\n2026-03-01T14:05:09.123 [I] later\n");
}

TEST_F(LogFilesTest, LogFolderThatCannotBeCreatedDisablesFileLogging) {
  // A file where the logs folder should be.
  QFile blocker(dirs.support() + "/logs");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // An empty path is how logsDir() reports the failure, and openDailyLog has to accept it.
  EXPECT_TRUE(AppLogFiles::logsDir().isEmpty());
  AppLogFiles::openDailyLog(AppLogFiles::logsDir());
  EXPECT_TRUE(AppLogFiles::dailyLogPath().isEmpty());
  // Nothing is checked from here on: these calls only have to return without a folder to work in.
  AppLogger::error("still fine", QString("no file"));
  AppLogFiles::prune();
  AppLogFiles::rotateCoreLog();
}

// Uses no fixture, because it points the support folder somewhere else. The new path lies below a
// plain file, so the folder cannot be created, and the three path getters must all return empty.
TEST(AppLogFilesNoSupport, MissingSupportFolderMeansNoFiles) {
  test::TempAppDirs dirs;
  QFile blocker(dirs.root() + "/blocked");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  AppPaths::setSupportDirOverride(dirs.root() + "/blocked/support");
  EXPECT_TRUE(AppLogFiles::baseDir().isEmpty());
  EXPECT_TRUE(AppLogFiles::logsDir().isEmpty());
  EXPECT_TRUE(AppLogFiles::coreLogFile().isEmpty());
  AppLogFiles::capCoreLog();
}

// The cap itself is still allowed. One byte more empties the log completely instead of trimming it
// to the cap, and a small log is left alone.
TEST_F(LogFilesTest, CoreLogCap) {
  struct Case {
    qint64 size;
    qint64 after;
  } cases[] = {{AppLogFiles::kCoreLogCapBytes, AppLogFiles::kCoreLogCapBytes},
               {AppLogFiles::kCoreLogCapBytes + 1, 0},
               {10, 10}};
  for (const auto& c : cases) {
    makeFile(AppLogFiles::coreLogFile(), c.size, QDateTime::currentDateTime());
    AppLogFiles::capCoreLog();
    EXPECT_EQ(QFileInfo(AppLogFiles::coreLogFile()).size(), c.after) << c.size;
  }
  QFile::remove(AppLogFiles::coreLogFile());
  AppLogFiles::capCoreLog();  // missing: nothing happens
  EXPECT_FALSE(QFile::exists(AppLogFiles::coreLogFile()));
}

TEST_F(LogFilesTest, RotateMovesOnlyANonEmptyCoreLog) {
  const QString core = AppLogFiles::coreLogFile();
  EXPECT_EQ(core, QDir(dirs.support()).filePath("core.log"));
  makeFile(core, 0, QDateTime::currentDateTime());
  AppLogFiles::rotateCoreLog();
  // An empty core log stays where it is and produces no rotated file.
  EXPECT_TRUE(QFile::exists(core));
  EXPECT_TRUE(AppLogFiles::listLogFiles(AppLogFiles::logsDir()).isEmpty());

  QFile f(core);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("core says hi\n");
  f.close();
  AppLogFiles::rotateCoreLog();
  EXPECT_FALSE(QFile::exists(core));
  // The rotated name carries the clock's milliseconds, which the fake clock holds still, so the
  // test can work the name out.
  const QString rotated = QDir(AppLogFiles::logsDir()).filePath(QStringLiteral("core-%1.log").arg(clock.nowMs()));
  EXPECT_EQ(readAll(rotated), "core says hi\n");
}

// A listed name needs the prefix "app-" or "core-" and the ending ".log". core.log fails for lack
// of the dash, and xapp-1.log shows that the prefix must stand at the very start.
TEST_F(LogFilesTest, ListsOnlyLogFileNames) {
  const QString logs = AppLogFiles::logsDir();
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock.nowMs());
  for (const char* name : {"app-20260301.log", "core-1.log", "notes.txt", "core.log.bak", "core.log", "app-x.txt",
                           "xapp-1.log"})
    makeFile(QDir(logs).filePath(name), 10, now);
  // A directory with a matching name must not be listed.
  QDir().mkpath(QDir(logs).filePath("core-dir.log"));
  QStringList names;
  for (const QFileInfo& i : AppLogFiles::listLogFiles(logs)) names << i.fileName();
  // Sorted because the order of the listing is not what this test checks.
  names.sort();
  EXPECT_EQ(names, QStringList({"app-20260301.log", "core-1.log"}));
  EXPECT_TRUE(AppLogFiles::listLogFiles(dirs.root() + "/missing").isEmpty());
}

// Files count from newest to oldest against a budget of 15 MiB: 10 + 5 MiB just fits, while a
// third file of 6 MiB brings the total to 18 and goes. Age is a separate limit of three days, so a
// file four days old goes even when the total is tiny.
TEST_F(LogFilesTest, PruneByBudgetAndAge) {
  struct File {
    const char* name;
    qint64 size;
    qint64 ageMs;
    bool kept;
  };
  const qint64 hour = 3600 * 1000;
  const qint64 day = 24 * hour;
  struct Case {
    const char* what;
    std::vector<File> files;
  } cases[] = {
      {"three 6 MiB files: totals 6, 12, 18 MiB, only the oldest goes",
       {{"core-3.log", 6 * kMiB, 1 * hour, true}, {"core-2.log", 6 * kMiB, 2 * hour, true},
        {"core-1.log", 6 * kMiB, 3 * hour, false}}},
      {"an old small file goes even under budget",
       {{"core-9.log", 1024, 1 * hour, true}, {"app-20260225.log", 1024, 4 * day, false}}},
      {"exactly at the budget stays",
       {{"core-5.log", 10 * kMiB, 1 * hour, true}, {"core-4.log", 5 * kMiB, 2 * hour, true}}},
      {"a deleted old file still counts towards the total",
       {{"core-8.log", 8 * kMiB, 1 * hour, true}, {"core-7.log", 7 * kMiB, 4 * day, false},
        {"core-6.log", 1, 5 * day, false}}},
      {"just under three days stays", {{"app-20260226.log", 10, 3 * day - hour, true}}},
      {"non-log files are left whatever their age", {{"notes.txt", 20 * kMiB, 10 * day, true}}},
  };
  for (const auto& c : cases) {
    const QString logs = AppLogFiles::logsDir();
    // Each case starts from an empty folder, as leftovers would count towards the next total. The
    // folder itself is removed too and has to be made again.
    QDir(logs).removeRecursively();
    QDir().mkpath(logs);
    // Ages count back from the fake clock, not from the real time, because the expected results
    // depend on the fake date.
    for (const auto& f : c.files)
      makeFile(QDir(logs).filePath(f.name), f.size, QDateTime::fromMSecsSinceEpoch(clock.nowMs() - f.ageMs));
    AppLogFiles::prune();
    for (const auto& f : c.files)
      EXPECT_EQ(QFile::exists(QDir(logs).filePath(f.name)), f.kept) << c.what << ": " << f.name;
  }
}

}  // namespace
}  // namespace vosk
