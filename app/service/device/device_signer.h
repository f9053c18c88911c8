#pragma once
#include "app/service/session/crypto_service.h"
#include "app/service/device/device_identity.h"
#include "app/service/transport/http_request.h"

namespace vosk {

// The device-signature headers: an HMAC-SHA256, keyed with the device secret, over the seven
// lines POST, path, canonical query, SHA-256 of the body bytes, timestamp, nonce, secret version.
class DeviceSigner {
 public:
  static HttpHeaders headers(const QString& query, const CryptoService& crypto, const QString& deviceId,
                             const QString& secret, const QString& path, const QByteArray& bodyBytes, qint64 secretVer);
  // Signs with an empty query (the hand-built device calls).
  static HttpHeaders headersFor(const CryptoService& crypto, const DeviceIdentity& identity, const QString& path,
                                const QByteArray& bodyBytes);

  static QString signingString(const QString& path, const QString& query, const QString& bodyHashHex,
                               const QString& timestamp, const QString& nonce, const QString& secretVer);
  static QString bodyHash(const CryptoService& crypto, const QByteArray& bodyBytes);  // lower-case hex
  static QString hmac(const CryptoService& crypto, const QString& secret, const QString& message);
  static QString nonceHex16();  // 16 secure random bytes as 32 lower-case hex digits

  // The five header names, for removal before a resend.
  static const QList<QByteArray>& headerNames();
};

}  // namespace vosk
