#pragma once
#include <QObject>
#include <QString>

namespace vosk {

// The flag emoji of a country code: two regional-indicator symbols, or the globe for codes
// that are not two letters long and for "XX".
class CountryFlag : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  static QString emoji(const QString& countryCode);
  Q_INVOKABLE QString emojiOf(const QString& countryCode) const { return emoji(countryCode); }
};

}  // namespace vosk
