#pragma once
// The service client's log calls, in one place. They go to the application log facility; tests
// can capture the lines to check what was logged.
#include <QString>
#include <QStringList>
#include <functional>

namespace vosk {

class ServiceLog {
 public:
  enum class Level { debug, info, warn, error };
  static void debug(const QString& message);
  static void info(const QString& message);
  static void warn(const QString& message, const QString& error = {});
  static void error(const QString& message, const QString& error = {});

  // Every line is also handed to the capture when one is installed (tests).
  using Capture = std::function<void(Level, const QString& message, const QString& error)>;
  static void setCapture(Capture capture);
};

}  // namespace vosk
