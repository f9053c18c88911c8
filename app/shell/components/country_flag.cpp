#include "app/shell/components/country_flag.h"

namespace vosk {

QString CountryFlag::emoji(const QString& code) {
  static const QString globe = QString::fromUtf8("\xF0\x9F\x8C\x90");
  if (code.length() != 2 || code == QLatin1String("XX")) return globe;
  QString out;
  for (QChar c : code) {
    const char32_t cp = static_cast<char32_t>(c.unicode()) + 127397;
    out += QString::fromUcs4(&cp, 1);
  }
  return out;
}

}  // namespace vosk
