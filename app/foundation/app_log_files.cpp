#include "app/foundation/app_log_files.h"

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

struct LogState {
  QMutex mutex;
  std::unique_ptr<QFile> daily;
  QString dailyPath;
  QString cachedBase;
};

LogState& state() {
  static LogState s;
  return s;
}

}  // namespace

QString AppLogFiles::baseDir() {
  auto& s = state();
  {
    QMutexLocker lock(&s.mutex);
    if (!s.cachedBase.isEmpty() && QFileInfo(s.cachedBase).isDir() && s.cachedBase == AppPaths::supportDir())
      return s.cachedBase;
  }
  const QString dir = AppPaths::supportDir();
  if (dir.isEmpty()) return {};
  if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir)) return {};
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
  std::stable_sort(files.begin(), files.end(), byNewest);
  const qint64 cutoffMs = Clock::instance().nowMs() - kPruneMaxAgeMs;
  qint64 total = 0;
  for (const QFileInfo& info : files) {
    total += info.size();
    const bool tooOld = info.lastModified().toMSecsSinceEpoch() < cutoffMs;
    if (tooOld || total > kPruneBudgetBytes) QFile::remove(info.absoluteFilePath());
  }
}

}  // namespace vosk
