/*
 * Builds the headers that sign a device POST. headers() hashes the body, joins the hash with path,
 * query, time, nonce and secret version into one text, and keys an HMAC over that text with the
 * device secret. headersFor() feeds the same chain from a stored identity. Each call draws its own
 * time and nonce.
 */
#include "app/service/device/device_signer.h"

#include "app/foundation/clock.h"

namespace vosk {

const QList<QByteArray>& DeviceSigner::headerNames() {
  // These names must match the ones headers() sets; a header missing here would survive the
  // removal before a resend.
  static const QList<QByteArray> names = {"X-Device-Id", "X-Device-Sig", "X-Device-Nonce", "X-Device-Timestamp",
                                          "X-Device-SecretVer"};
  return names;
}

QString DeviceSigner::signingString(const QString& path, const QString& query, const QString& bodyHashHex,
                                    const QString& timestamp, const QString& nonce, const QString& secretVer) {
  // An empty query still takes up its own line, so path /a without a query starts "POST", "/a", ""
  // and then the hash.
  return QStringList{QStringLiteral("POST"), path, query, bodyHashHex, timestamp, nonce, secretVer}.join(QLatin1Char('\n'));
}

QString DeviceSigner::bodyHash(const CryptoService& crypto, const QByteArray& bodyBytes) {
  return CryptoService::hex(crypto.sha256(bodyBytes));
}

QString DeviceSigner::hmac(const CryptoService& crypto, const QString& secret, const QString& message) {
  // The secret is keyed as the UTF-8 bytes of its text, without decoding it first.
  return CryptoService::hex(crypto.hmacSha256(secret.toUtf8(), message.toUtf8()));
}

QString DeviceSigner::nonceHex16() { return CryptoService::hex(CryptoService::randomSecure(16)); }

HttpHeaders DeviceSigner::headers(const QString& query, const CryptoService& crypto, const QString& deviceId,
                                  const QString& secret, const QString& path, const QByteArray& bodyBytes,
                                  qint64 secretVer) {
  // Whole seconds: 1700000000999 ms becomes 1700000000.
  const QString timestamp = QString::number(Clock::instance().nowMs() / 1000);
  const QString nonce = nonceHex16();
  const QString version = QString::number(secretVer);
  // The strings signed here are the same ones sent below; computing any of them twice could make
  // header and signature disagree.
  const QString signature = hmac(crypto, secret, signingString(path, query, bodyHash(crypto, bodyBytes), timestamp, nonce, version));
  HttpHeaders out;
  out.set("X-Device-Id", deviceId);
  out.set("X-Device-Sig", signature);
  out.set("X-Device-Nonce", nonce);
  out.set("X-Device-Timestamp", timestamp);
  out.set("X-Device-SecretVer", version);
  return out;
}

HttpHeaders DeviceSigner::headersFor(const CryptoService& crypto, const DeviceIdentity& identity, const QString& path,
                                     const QByteArray& bodyBytes) {
  return headers(QString(), crypto, identity.deviceId, identity.secret, path, bodyBytes, identity.secretVer);
}

}  // namespace vosk
