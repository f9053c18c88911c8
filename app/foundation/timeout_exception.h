#pragma once
#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

namespace vosk {

// An operation did not finish within its time limit. The text names the operation and the limit.
class TimeoutException : public std::runtime_error {
 public:
  explicit TimeoutException(const std::string& what) : std::runtime_error(what) {}
  // "<operation> timed out after <n> ms"
  TimeoutException(const QString& operation, qint64 limitMs)
      : std::runtime_error(QStringLiteral("%1 timed out after %2 ms").arg(operation).arg(limitMs).toStdString()) {}

  // Whether `error` holds a TimeoutException.
  static bool holds(const std::exception_ptr& error) {
    if (!error) return false;
    try {
      std::rethrow_exception(error);
    } catch (const TimeoutException&) {
      return true;
    } catch (...) {
      return false;
    }
  }
};

}  // namespace vosk
