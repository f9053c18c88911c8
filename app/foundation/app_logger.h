#pragma once
#include <QString>
#include <exception>
#include <optional>

namespace vosk {

// The application's one logging facility. debug goes to the console only; info, warn and error
// go to the console and then, as one line, to the daily application log:
//   <local time, ISO-8601 with ms (µs when not zero)> [I|W|E] <message>[ | <error text>]
// Lines logged before the daily log is open are not written to it. Logging never throws.
class AppLogger {
 public:
  static void debug(const QString& message);
  static void info(const QString& message);
  static void warn(const QString& message);
  static void warn(const QString& message, const QString& error);
  static void warn(const QString& message, const std::exception& error);
  static void warn(const QString& message, const std::exception_ptr& error);
  static void error(const QString& message);
  static void error(const QString& message, const QString& error);
  static void error(const QString& message, const std::exception& error);
  static void error(const QString& message, const std::exception_ptr& error);

  // The file part of info/warn/error; level is 'I', 'W' or 'E'.
  static void writeLine(char level, const QString& message, const std::optional<QString>& error = std::nullopt);

  // "<time> [<level>] <message>[ | <error>]" without the line break.
  static QString formatLine(qint64 epochUs, char level, const QString& message,
                            const std::optional<QString>& error = std::nullopt);
  // Local time as 2026-03-01T14:05:09.123 or 2026-03-01T14:05:09.123456.
  static QString formatTime(qint64 epochUs);
  // The text of an exception (what()), "unknown error" for anything else.
  static QString describe(const std::exception_ptr& error);
};

}  // namespace vosk
