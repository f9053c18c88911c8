#pragma once
// Shared by the store tests: a capture of the application log, file helpers and a bounded wait
// for work that runs on the stores' worker threads.
#include "app/foundation/app_log_files.h"
#include "app/foundation/json_file_store.h"
#include "test_support/task_runner.h"

#include <QFile>
#include <QSaveFile>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vosk::test {

// The lines of the open daily application log without their time stamp: "[W] message | error".
inline QStringList dailyLogLines() {
  QFile f(AppLogFiles::dailyLogPath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList out;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    out << line.mid(line.indexOf(QLatin1Char(' ')) + 1);
  return out;
}

// Opens the daily application log in a private folder for the test's lifetime.
class LogCapture {
 public:
  LogCapture() { AppLogFiles::openDailyLog(dir_.path()); }
  ~LogCapture() { AppLogFiles::closeDailyLog(); }

  QStringList lines() const { return dailyLogLines(); }
  bool has(const QString& exactLine) const { return lines().contains(exactLine); }
  bool hasPrefix(const QString& prefix) const {
    for (const QString& l : lines())
      if (l.startsWith(prefix)) return true;
    return false;
  }
  bool hasLine(const QString& prefix, const QString& suffix) const {
    for (const QString& l : lines())
      if (l.startsWith(prefix) && l.endsWith(suffix)) return true;
    return false;
  }
  int count(const QString& prefix) const {
    int n = 0;
    for (const QString& l : lines()) n += l.startsWith(prefix) ? 1 : 0;
    return n;
  }
  std::string dump() const { return lines().join(QLatin1Char('\n')).toStdString(); }

 private:
  QTemporaryDir dir_;
};

inline QByteArray readBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

inline nlohmann::json readJson(const QString& path) {
  const QByteArray bytes = readBytes(path);
  return nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// The keys of the sealed entries in a secure preferences file, without the store's own bookkeeping.
inline std::vector<std::string> sealedEntryKeys(const QString& prefsPath) {
  std::vector<std::string> out;
  const nlohmann::json p = readJson(prefsPath);
  for (auto it = p.begin(); it != p.end(); ++it)
    if (it.key().rfind("vs1.", 0) == 0 && it.key() != "vs1.migrated" && it.key() != "vs1.migr_attempts")
      out.push_back(it.key());
  return out;
}

// Waits (in real time, bounded) for worker-thread file work to reach a state.
inline bool waitUntil(const std::function<bool()>& done, int guardMs = 10000) {
  return detail::spinUntil(done, guardMs);
}

// Installs a write fault for the test's lifetime.
class WriteFaultScope {
 public:
  explicit WriteFaultScope(JsonFileStore::WriteFault fault) { JsonFileStore::setWriteFaultForTesting(std::move(fault)); }
  ~WriteFaultScope() { JsonFileStore::setWriteFaultForTesting({}); }
};

// A stuck disk: the first file write, when it goes to `path`, blocks on its worker thread until
// release(), so the write is in flight for as long as the test needs.
class StuckFirstWrite {
 public:
  explicit StuckFirstWrite(QString path)
      : fault_([this, path = std::move(path)](const QString& written) {
          if (hold_.exchange(false) && written == path) {
            entered_.release();
            release_.acquire();
          }
          return false;
        }) {}
  // Waits (bounded) until the write has reached the disk and is held there.
  bool waitHeld() { return waitUntil([this] { return entered_.available() > 0; }); }
  void release() { release_.release(); }

 private:
  QSemaphore entered_, release_;
  std::atomic<bool> hold_{true};
  WriteFaultScope fault_;  // last: installed once the state it uses exists, removed first
};

}  // namespace vosk::test
