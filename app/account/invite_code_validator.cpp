#include "app/account/invite_code_validator.h"

#include "app/foundation/text_lookup.h"

#include <QRegularExpression>

namespace vosk {

std::optional<QString> InviteCodeValidator::validate(const QString& code, bool required) {
  if (code.isEmpty()) {
    if (required) return TextLookup::text(QStringLiteral("validator.code.required"));
    return std::nullopt;
  }
  // Anchored to the whole text: "$" alone would let a trailing newline (a link's "%0A") through.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9]+")));
  if (code.size() <= kMaxLength && pattern.match(code).hasMatch()) return std::nullopt;
  return TextLookup::text(QStringLiteral("validator.code.invalid"));
}

}  // namespace vosk
