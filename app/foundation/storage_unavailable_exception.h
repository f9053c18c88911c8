#pragma once
#include <QString>
#include <exception>
#include <stdexcept>

namespace vosk {

// The sealed secure store could not carry out an operation in time or at all. op is "read",
// "write", "delete" or "wipe"; cause is the error behind it. The text form is
// "StorageUnavailableException(<op>): <cause>".
class StorageUnavailableException : public std::runtime_error {
 public:
  StorageUnavailableException(QString op, std::exception_ptr cause);
  StorageUnavailableException(QString op, const QString& causeText);

  const QString& op() const { return op_; }
  const QString& causeText() const { return causeText_; }
  std::exception_ptr cause() const { return cause_; }

  // Wraps anything that is not already a StorageUnavailableException.
  static std::exception_ptr wrap(const QString& op, std::exception_ptr error);

 private:
  QString op_;
  QString causeText_;
  std::exception_ptr cause_;
};

}  // namespace vosk
