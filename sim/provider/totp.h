#pragma once
// Time-based one-time passwords (RFC 6238: HMAC-SHA1, 30 s steps, 6 digits) with base32 secrets,
// for the stand-in's second factor and for tests that type the codes an authenticator would show.
#include <QByteArray>
#include <QString>
#include <optional>

namespace vosk::sim {

class Totp {
 public:
  static constexpr int kStepSeconds = 30;
  static constexpr int kDigits = 6;

  // A new random secret, base32 without padding (160 bits → 32 characters).
  static QString generateSecret();
  // The code for the step holding `unixSeconds`; nullopt when the secret is not base32.
  static std::optional<QString> code(const QString& secretBase32, qint64 unixSeconds);
  // True when `code` matches the step of `unixSeconds` or one step either side.
  static bool verify(const QString& secretBase32, const QString& code, qint64 unixSeconds);
  // The otpauth:// address an authenticator app reads from the QR code.
  static QString provisioningUri(const QString& issuer, const QString& account, const QString& secretBase32);

  static QString base32Encode(const QByteArray& bytes);
  static std::optional<QByteArray> base32Decode(const QString& text);
};

}  // namespace vosk::sim
