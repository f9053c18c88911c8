#include "app/account/email_validator.h"

#include "app/foundation/text_lookup.h"

#include <QRegularExpression>

namespace vosk {

std::optional<QString> EmailValidator::check(const QString& email) {
  if (email.isEmpty()) return TextLookup::text(QStringLiteral("validator.email.required"));
  // \w is ASCII here: addresses with other letters are refused as the service refuses them.
  static const QRegularExpression pattern(QStringLiteral("^[\\w.+-]+@[\\w-]+\\.[\\w.-]+$"));
  if (email.size() > kMaxLength || !pattern.match(email).hasMatch())
    return TextLookup::text(QStringLiteral("validator.email.invalid"));
  return std::nullopt;
}

}  // namespace vosk
