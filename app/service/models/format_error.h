#pragma once
#include <QString>
#include <stdexcept>

namespace vosk {

// A reply had the wrong shape for what was asked (a required list is missing).
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace vosk
