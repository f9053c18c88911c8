/*
 * Checks a password in a fixed order, missing, too short, then too long, and returns only the
 * first message that applies.
 */
#include "app/account/password_validator.h"

#include "app/foundation/text_lookup.h"

namespace vosk {

std::optional<QString> PasswordValidator::checkPresent(const QString& password) {
  if (password.isEmpty()) return TextLookup::text(QStringLiteral("validator.password.required"));
  return std::nullopt;
}

std::optional<QString> PasswordValidator::check(const QString& password) {
  if (auto missing = checkPresent(password)) return missing;
  // Both bounds are inclusive: 8 and 128 pass, 7 and 129 fail. size() counts UTF-16 units, so most
  // emoji count as two.
  if (password.size() < kMinLength)
    return TextLookup::text(QStringLiteral("validator.password.tooShort"), {{QStringLiteral("min"), QString::number(kMinLength)}});
  if (password.size() > kMaxLength)
    return TextLookup::text(QStringLiteral("validator.password.tooLong"), {{QStringLiteral("max"), QString::number(kMaxLength)}});
  return std::nullopt;
}

}  // namespace vosk
