#pragma once
#include <QString>
#include <stdexcept>

namespace vosk {

// A caller passed a value that the operation does not accept.
class ArgumentError : public std::invalid_argument {
 public:
  explicit ArgumentError(const QString& message) : std::invalid_argument(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace vosk
