#pragma once
// Shared by the store tests: a capture of the application log, file helpers and a bounded wait
// for work that runs on the stores' worker threads.
#include "app/foundation/app_log_files.h"
#include "app/foundation/json_file_store.h"
#include "test_support/task_runner.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vosk::test {

// Opens the daily application log in a private folder for the test's lifetime.
class LogCapture {
 public:
  LogCapture() { AppLogFiles::openDailyLog(dir_.path()); }
  ~LogCapture() { AppLogFiles::closeDailyLog(); }

  // The lines without their time stamp: "[W] message | error".
  QStringList lines() const {
    QFile f(AppLogFiles::dailyLogPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const int cut = line.indexOf(QLatin1Char(' '));
      out << (cut >= 0 ? line.mid(cut + 1) : line);
    }
    return out;
  }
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

}  // namespace vosk::test
