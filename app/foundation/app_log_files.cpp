/*
 * Manages the log folder: it opens and appends to the daily log, empties, rotates and prunes
 * files, and packs them into a gzip bundle for upload. The open file, its path and the cached base
 * folder sit in one process-wide state behind a mutex. The other operations work on the file
 * system and ask that state only for paths. For an upload, buildBundle gathers paths,
 * composeBundle reads and compresses them, and deleteUploaded then takes the paths listed in the
 * bundle. Until openDailyLog has succeeded, append returns false.
 */
#include "app/foundation/app_log_files.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroThread>
#include <QThread>

#include "app/foundation/gzip.h"

#include "app/foundation/app_paths.h"
#include "app/foundation/clock.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <memory>

namespace vosk {
namespace {

// The mutex guards the three members below it. daily and dailyPath are set and cleared together,
// so a non-empty path means that a log is open.
struct LogState {
  QMutex mutex;
  std::unique_ptr<QFile> daily;
  QString dailyPath;
  QString cachedBase;
};

// A function-local static is built on first use, so logging works even during the start-up of
// other static objects.
LogState& state() {
  static LogState s;
  return s;
}

}  // namespace

QString AppLogFiles::baseDir() {
  auto& s = state();
  {
    // The cache counts only while its folder still exists and supportDir() still names it, so a
    // changed override takes effect on the next call.
    QMutexLocker lock(&s.mutex);
    if (!s.cachedBase.isEmpty() && QFileInfo(s.cachedBase).isDir() && s.cachedBase == AppPaths::supportDir())
      return s.cachedBase;
  }
  const QString dir = AppPaths::supportDir();
  if (dir.isEmpty()) return {};
  if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir)) return {};
  // The lock is taken a second time only for the store; the folder is looked up and created
  // without holding it.
  QMutexLocker lock(&s.mutex);
  s.cachedBase = dir;
  return dir;
}

QString AppLogFiles::logsDir() {
  const QString base = baseDir();
  if (base.isEmpty()) return {};
  const QString logs = QDir(base).filePath(QStringLiteral("logs"));
  if (QFileInfo(logs).isDir()) return logs;
  if (!QDir().mkpath(logs) || !QFileInfo(logs).isDir()) return {};
  return logs;
}

QString AppLogFiles::dailyLogName(const QDate& date) {
  return QStringLiteral("app-%1.log").arg(date.toString(QStringLiteral("yyyyMMdd")));
}

void AppLogFiles::openDailyLog(const QString& logsDir) {
  if (logsDir.isEmpty()) return;
  const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::LocalTime).date();
  const QString path = QDir(logsDir).filePath(dailyLogName(today));
  auto file = std::make_unique<QFile>(path);
  // The shared state is touched only after a successful open, so a failure here leaves a log
  // opened earlier in use.
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) return;
  auto& s = state();
  QMutexLocker lock(&s.mutex);
  s.daily = std::move(file);
  s.dailyPath = path;
}

QString AppLogFiles::dailyLogPath() {
  auto& s = state();
  QMutexLocker lock(&s.mutex);
  return s.dailyPath;
}

void AppLogFiles::closeDailyLog() {
  auto& s = state();
  QMutexLocker lock(&s.mutex);
  s.daily.reset();
  s.dailyPath.clear();
}

bool AppLogFiles::append(const QByteArray& bytes) {
  auto& s = state();
  QMutexLocker lock(&s.mutex);
  if (!s.daily) return false;
  // A partial write also counts as failure.
  if (s.daily->write(bytes) != bytes.size()) return false;
  s.daily->flush();  // a crash loses at most the line being written
  return true;
}

QString AppLogFiles::coreLogFile() {
  const QString base = baseDir();
  return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("core.log"));
}

void AppLogFiles::capCoreLog() {
  const QString path = coreLogFile();
  if (path.isEmpty()) return;
  QFileInfo info(path);
  // A file of exactly the cap size is left alone.
  if (!info.isFile() || info.size() <= kCoreLogCapBytes) return;
  QFile file(path);
  // The core keeps appending to the same file, so it is emptied in place, not replaced.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.flush();
}

void AppLogFiles::rotateCoreLog() {
  const QString core = coreLogFile();
  const QString logs = logsDir();
  if (core.isEmpty() || logs.isEmpty()) return;
  QFileInfo info(core);
  if (!info.isFile() || info.size() == 0) return;
  const QString target =
      QDir(logs).filePath(QStringLiteral("core-%1.log").arg(Clock::instance().nowMs()));
  // The copy is the fallback when the rename fails, and core.log is removed only after the copy
  // succeeded, so a failure of both leaves it in place.
  if (QFile::rename(core, target)) return;
  if (QFile::copy(core, target)) QFile::remove(core);
}

bool AppLogFiles::isLogFileName(const QString& name) {
  return (name.startsWith(QLatin1String("core-")) || name.startsWith(QLatin1String("app-"))) &&
         name.endsWith(QLatin1String(".log"));
}

QFileInfoList AppLogFiles::listLogFiles(const QString& folder) {
  QFileInfoList out;
  if (folder.isEmpty()) return out;
  // Hidden files are listed too, but symbolic links are dropped below, so pruning and bundling see
  // only regular files with a log name.
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& info : entries)
    if (info.isFile() && !info.isSymLink() && isLogFileName(info.fileName())) out.append(info);
  return out;
}

bool AppLogFiles::byNewest(const QFileInfo& a, const QFileInfo& b) {
  return a.lastModified() > b.lastModified();
}

void AppLogFiles::prune() {
  const QString logs = logsDir();
  if (logs.isEmpty()) return;
  QFileInfoList files = listLogFiles(logs);
  // Newest first, so the size budget is spent on recent files and the older ones are the ones that
  // go.
  std::stable_sort(files.begin(), files.end(), byNewest);
  const qint64 cutoffMs = Clock::instance().nowMs() - kPruneMaxAgeMs;
  qint64 total = 0;
  const QString open = dailyLogPath();
  for (const QFileInfo& info : files) {
    // The running total includes the open log and files already removed. With sizes of 10, 4 and 3
    // MiB from newest to oldest it reads 10, 14 and 17, so the third file exceeds the 15 MiB
    // budget and is deleted, as is each older one except the open log.
    total += info.size();
    // The log this process writes stays, however old its date or large the folder.
    if (!open.isEmpty() && info.absoluteFilePath() == QFileInfo(open).absoluteFilePath()) continue;
    const bool tooOld = info.lastModified().toMSecsSinceEpoch() < cutoffMs;
    if (tooOld || total > kPruneBudgetBytes) QFile::remove(info.absoluteFilePath());
  }
}

namespace {

struct Section {
  QString name;
  QByteArray bytes;
  // Set only for files that may be deleted after the upload; empty for the live core log, the boot
  // reports and the in-memory texts.
  QString path;
};

QByteArray sectionsText(const QList<Section>& sections, qsizetype from) {
  if (from >= sections.size()) return QByteArrayLiteral("===== no logs =====\n");
  QByteArray text;
  for (qsizetype i = from; i < sections.size(); ++i) {
    text += "===== " + sections[i].name.toUtf8() + " =====\n";
    text += sections[i].bytes;
    text += '\n';
  }
  return text;
}

}  // namespace

LogBundle AppLogFiles::composeBundle(const QStringList& files, const QString& coreLog, const QString& bootReports,
                                     const QString& coreRing, const QString& meta, qint64 budget) {
  QList<Section> sections;
  try {
    QFileInfoList infos;
    for (const QString& f : files) {
      QFileInfo info(f);
      if (info.isFile()) infos << info;
    }
    // byNewest with swapped arguments gives oldest first. The order matters because the budget
    // loop below drops sections from the front.
    std::stable_sort(infos.begin(), infos.end(), [](const QFileInfo& a, const QFileInfo& b) { return byNewest(b, a); });
    for (const QFileInfo& info : infos) {
      QFile in(info.absoluteFilePath());
      // A file that cannot be opened gets no section, so its path is not in the bundle and it is
      // not deleted later.
      if (!in.open(QIODevice::ReadOnly)) continue;
      sections.append({info.fileName(), in.readAll(), info.absoluteFilePath()});
    }
    if (!coreLog.isEmpty()) {
      QFile in(coreLog);
      if (in.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = in.readAll();
        // The empty path keeps core.log out of the list of files to delete, since the core is
        // still writing to it.
        if (!bytes.isEmpty()) sections.append({QStringLiteral("core.log (live)"), bytes, {}});
      }
    }
    if (!bootReports.isEmpty()) {
      QFile in(bootReports);
      if (in.open(QIODevice::ReadOnly)) sections.append({QStringLiteral("boot_reports.jsonl"), in.readAll(), {}});
    }
    if (!coreRing.isEmpty()) sections.append({QStringLiteral("core_ring"), coreRing.toUtf8(), {}});
    if (!meta.isEmpty()) sections.append({QStringLiteral("report_meta"), meta.toUtf8(), {}});
  } catch (...) {
    // What was collected so far is sent.
  }

  qsizetype first = 0;
  QByteArray gz = Gzip::compress(sectionsText(sections, first));
  // Each round drops one more section from the front and compresses the rest again. The log files
  // go first, then the live core log, the boot reports and the core's lines, so the header lasts
  // longest. With three logs and a header, first stops at 3 at the latest: the last section is
  // kept even when it alone is over budget.
  while (gz.size() > budget && sections.size() - first >= 2) {
    ++first;
    gz = Gzip::compress(sectionsText(sections, first));
  }
  LogBundle bundle;
  bundle.gz = gz;
  // Only files whose sections survived are listed; those dropped for size stay on disk.
  for (qsizetype i = first; i < sections.size(); ++i)
    if (!sections[i].path.isEmpty()) bundle.paths << sections[i].path;
  return bundle;
}

// The texts are taken by value because the coroutine suspends and a caller's temporaries could be
// gone by the time it resumes.
QCoro::Task<LogBundle> AppLogFiles::buildBundle(bool automatic, QString coreRing, QString meta) {
  QStringList files;
  QString coreLog;
  QString bootReports;
  try {
    const QString logs = logsDir();
    if (!logs.isEmpty()) {
      for (const QFileInfo& info : listLogFiles(logs))
        if (!automatic || info.fileName().startsWith(QLatin1String("app-"))) files << info.absoluteFilePath();
    }
    if (!automatic) coreLog = coreLogFile();
    const QString base = baseDir();
    if (!base.isEmpty()) bootReports = QDir(base).filePath(QStringLiteral("boot_reports.jsonl"));
  } catch (...) {
    // If gathering the paths fails, none of them is used, and the bundle is still composed from
    // coreRing and meta.
    files.clear();
    coreLog.clear();
    bootReports.clear();
  }
  const qint64 budget = automatic ? kAutoBundleBudget : kAdminBundleBudget;
  // Reading and compressing megabytes of logs stays off the UI thread; without a worker the
  // bundle is composed here.
  auto result = std::make_shared<LogBundle>();
  // A worker still running when the waiting task is torn down is waited for, never destroyed
  // while it runs.
  auto joinAndDelete = [](QThread* t) {
    t->wait();
    delete t;
  };
  // The lambda copies its inputs and shares ownership of the result, so the worker does not depend
  // on variables of the suspended coroutine.
  std::unique_ptr<QThread, decltype(joinAndDelete)> worker(
      QThread::create([=]() { *result = composeBundle(files, coreLog, bootReports, coreRing, meta, budget); }),
      joinAndDelete);
  if (worker) {
    worker->start();
    // start() returns no result, so the thread's state shows whether it ran. isFinished() covers a
    // worker that was done before this check; if neither holds, the code falls through to
    // composing on the calling thread.
    if (worker->isRunning() || worker->isFinished()) {
      co_await qCoro(worker.get()).waitForFinished();
      LogBundle done = *result;
      co_return done;
    }
  }
  co_return composeBundle(files, coreLog, bootReports, coreRing, meta, budget);
}

void AppLogFiles::deleteUploaded(const QStringList& paths) {
  const QString open = dailyLogPath();
  const QString openAbsolute = open.isEmpty() ? QString() : QFileInfo(open).absoluteFilePath();
  for (const QString& path : paths) {
    try {
      // Both sides are compared as absolute paths, so a relative spelling of the open log is
      // recognised too.
      if (!openAbsolute.isEmpty() && QFileInfo(path).absoluteFilePath() == openAbsolute) continue;
      if (QFile::exists(path)) QFile::remove(path);
    } catch (...) {
    }
  }
}

}  // namespace vosk
