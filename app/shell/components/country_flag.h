#pragma once
#include <QIcon>
#include <QObject>
#include <QString>

namespace vosk {

// A country's flag, from its two-letter code (any letter case):
//   emoji      the two regional-indicator symbols, or the globe emoji for a code that is not two
//              letters long and for "XX" (dialog texts);
//   imageCode  the lower-case code when the application ships a flag image for it, else "" (the
//              screens then show the globe icon);
//   iconPath / menuIcon
//              the menu icon "assets/icons/flags/<code>.png" from the resources, 16 × 16 with its
//              2× and 3× renderings; the globe icon "xx.png" for a code without a flag.
//
// Screens show a flag with the QML component CountryFlagImage (module Vosk.Shell):
//   CountryFlagImage { code: node.countryCode; width: 32; height: 24; radius: 6 }
// which draws the image that FlagImageProvider serves and falls back to the globe icon. The images
// are drawn at build time from Debian's iso-flags-svg set (app/shell/tools/render_flags.cpp).
class CountryFlag : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  static QString emoji(const QString& countryCode);
  static QString imageCode(const QString& countryCode);
  static QString iconPath(const QString& countryCode);
  static QIcon menuIcon(const QString& countryCode);

  Q_INVOKABLE QString emojiOf(const QString& countryCode) const { return emoji(countryCode); }
  Q_INVOKABLE QString imageCodeOf(const QString& countryCode) const { return imageCode(countryCode); }
};

}  // namespace vosk
