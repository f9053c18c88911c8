#pragma once
#include <QByteArray>
#include <QString>

namespace vosk {

// The code both sides show before a pairing goes on: from the TV's public key, eight Crockford
// base-32 characters of its SHA-256 as "XXXX-XXXX". A different code on the TV means another
// key answered the address.
class TvVerifyCode {
 public:
  static QString of(const QByteArray& publicKey);
};

// The TV app's version against the oldest one this application pairs with.
class TvVersion {
 public:
  // Pieces split at "." that are not decimal numbers are dropped; a missing piece counts as 0.
  static bool isBelowMin(const QString& version, const QString& min);
  static bool isBelowMin(const QString& version);
};

}  // namespace vosk
