#pragma once
#include <QString>
#include <optional>
#include <stdexcept>

namespace vosk {

// A method call on one of the host's channels was answered with an error: its code, its
// message and the details rendered as text.
class PlatformException : public std::runtime_error {
 public:
  PlatformException(QString code, std::optional<QString> message, QString details = {});
  const QString& code() const { return code_; }
  const std::optional<QString>& message() const { return message_; }
  const QString& details() const { return details_; }

 private:
  QString code_;
  std::optional<QString> message_;
  QString details_;
};

// The host serves no handler for the called method (or channel).
class MissingPluginException : public std::runtime_error {
 public:
  explicit MissingPluginException(const QString& method);
};

}  // namespace vosk
