#pragma once
#include <QString>
#include <optional>

namespace vosk {

// The e-mail rule of the account forms: none when valid, else the translated message.
class EmailValidator {
 public:
  static constexpr int kMaxLength = 254;
  static std::optional<QString> check(const QString& email);
};

}  // namespace vosk
