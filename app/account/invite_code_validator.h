#pragma once
#include <QString>
#include <optional>

namespace vosk {

// Codes typed by the user: trimmed by the caller, 1 to 64 letters and digits.
class InviteCodeValidator {
 public:
  static constexpr int kMaxLength = 64;
  static std::optional<QString> validate(const QString& code, bool required);
};

}  // namespace vosk
