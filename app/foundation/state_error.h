#pragma once
#include <QString>
#include <stdexcept>

namespace vosk {

// An operation was called while the object was not in a state that allows it
// (for example reading the configuration before it was initialised).
class StateError : public std::logic_error {
 public:
  explicit StateError(const QString& message) : std::logic_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace vosk
