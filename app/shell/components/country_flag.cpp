/*
 * Maps a country code to a flag in two independent ways: as emoji text computed from its
 * characters, or as a resource image found by file name. The path and the icon share one image
 * lookup and replace its empty result with the globe's file name.
 */
#include "app/shell/components/country_flag.h"

#include <QFile>

namespace vosk {
namespace {

constexpr int kMenuIconSize = 16;

// Two ASCII letters, lower-cased; "" for anything else.
QString twoLetters(const QString& code) {
  if (code.size() != 2) return {};
  QString lower = code.toLower();
  for (QChar c : lower)
    if (c < QLatin1Char('a') || c > QLatin1Char('z')) return {};
  return lower;
}

QString iconFile(const QString& code, int scale) {
  return scale == 1 ? QStringLiteral(":/assets/icons/flags/%1.png").arg(code)
                    : QStringLiteral(":/assets/icons/flags/%1@%2x.png").arg(code).arg(scale);
}

}  // namespace

QString CountryFlag::emoji(const QString& code) {
  static const QString globe = QString::fromUtf8("\xF0\x9F\x8C\x90");
  if (code.length() != 2 || code == QLatin1String("XX")) return globe;
  QString out;
  for (QChar c : code) {
    // The offset moves 'A' (65) to U+1F1E6, the first regional indicator, so "DE" becomes U+1F1E9
    // U+1F1EA.
    const char32_t cp = static_cast<char32_t>(c.unicode()) + 127397;
    out += QString::fromUcs4(&cp, 1);
  }
  return out;
}

QString CountryFlag::imageCode(const QString& code) {
  const QString lower = twoLetters(code);
  // "xx" is the globe's own file, not a flag.
  if (lower.isEmpty() || lower == QLatin1String("xx")) return {};
  // Only the 1× file is probed.
  return QFile::exists(iconFile(lower, 1)) ? lower : QString();
}

QString CountryFlag::iconPath(const QString& code) {
  const QString known = imageCode(code);
  return iconFile(known.isEmpty() ? QStringLiteral("xx") : known, 1);
}

QIcon CountryFlag::menuIcon(const QString& code) {
  const QString known = imageCode(code);
  const QString name = known.isEmpty() ? QStringLiteral("xx") : known;
  QIcon icon;
  // The renderings are registered at 16, 32 and 48 pixels.
  for (int scale : {1, 2, 3}) icon.addFile(iconFile(name, scale), QSize(kMenuIconSize, kMenuIconSize) * scale);
  return icon;
}

}  // namespace vosk
