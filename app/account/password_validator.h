#pragma once
#include <QString>
#include <optional>

namespace vosk {

// The password rules of the account forms: none when valid, else the translated message.
// The password is never trimmed.
class PasswordValidator {
 public:
  static constexpr int kMinLength = 8;
  static constexpr int kMaxLength = 128;
  // A new password (registration, reset, change): 8 to 128 characters.
  static std::optional<QString> check(const QString& password);
  // An existing password at sign-in: only required, so that older accounts with shorter or
  // longer passwords still get in.
  static std::optional<QString> checkPresent(const QString& password);
};

}  // namespace vosk
