#pragma once
#include <QByteArray>
#include <QDate>
#include <QFileInfo>
#include <QCoro/QCoroFwd>
#include <QString>
#include <QStringList>

namespace vosk {

// The gzip bundle of log sections that an upload sends, and the files whose sections it holds
// (oldest first), so that they can be deleted once it was sent.
struct LogBundle {
  QByteArray gz;
  QStringList paths;
};

// The log folder and the files in it: the daily application log, the VPN core's `core.log`
// (written by the core inside the host), its rotation before each connect, its size cap and
// pruning by age and total size. Every operation swallows its own errors: logging must never
// fail its caller. An empty path stands for "none".
class AppLogFiles {
 public:
  static constexpr qint64 kCoreLogCapBytes = 33'554'432;           // 32 MiB
  static constexpr qint64 kPruneMaxAgeMs = 3LL * 24 * 3600 * 1000;  // 3 days
  static constexpr qint64 kPruneBudgetBytes = 15'728'640;          // 15 MiB

  // The application support folder (created when missing); cached while it exists.
  static QString baseDir();
  // `logs` under the support folder, created with its parents when missing.
  static QString logsDir();
  // Opens `app-YYYYMMDD.log` (today's local date) in the folder for appending and keeps it
  // open for the rest of the process. On failure no file logging happens.
  static void openDailyLog(const QString& logsDir);
  static QString dailyLogPath();  // the open daily log, or empty
  static QString dailyLogName(const QDate& date);
  static void closeDailyLog();    // for shutdown and tests

  static QString coreLogFile();  // `core.log` in the base folder
  static void capCoreLog();      // empties a core.log larger than the cap
  static void rotateCoreLog();   // moves a non-empty core.log to logs/core-<epoch ms>.log
  static void prune();           // deletes log files past the age limit or the size budget

  // Regular files of the folder named "core-*.log" or "app-*.log".
  static QFileInfoList listLogFiles(const QString& folder);
  static bool isLogFileName(const QString& name);
  // Newest first by modification time.
  static bool byNewest(const QFileInfo& a, const QFileInfo& b);

  static constexpr qint64 kAutoBundleBudget = 1'048'576;    // 1 MiB for automatic reports
  static constexpr qint64 kAdminBundleBudget = 8'388'608;   // 8 MiB for uploads on request

  // The log files (only the application's when automatic), the live core log (not when
  // automatic), the boot reports, the core's recent lines and a header, in one gzip bundle
  // within the budget. Composed on a worker thread.
  static QCoro::Task<LogBundle> buildBundle(bool automatic = false, QString coreRing = {}, QString meta = {});
  // Sections "===== <name> =====\n<bytes>\n" in order; the oldest dropped first while the
  // bundle is over budget and more than one section is left.
  static LogBundle composeBundle(const QStringList& files, const QString& coreLog, const QString& bootReports,
                                 const QString& coreRing, const QString& meta, qint64 budget);
  // Deletes the files sent, except the daily log this process writes.
  static void deleteUploaded(const QStringList& paths);

  // Appends raw bytes to the open daily log and requests a flush; false when no log is open
  // or the write failed.
  static bool append(const QByteArray& bytes);
};

}  // namespace vosk
