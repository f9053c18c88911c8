/*
 * Computes and checks time-based codes and converts their secrets to and from base32. code()
 * decodes the secret, runs HMAC-SHA1 over the number of whole steps since the epoch and cuts six
 * digits out of the digest; verify() repeats that for the neighbouring steps. Nothing is stored
 * between calls, and the caller supplies the time.
 */
#include "sim/provider/totp.h"

#include "app/foundation/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QUrl>

namespace vosk::sim {

namespace {

// The index is the 5-bit value. base32Decode() computes the same mapping by arithmetic, A to Z as
// 0 to 25 and 2 to 7 as 26 to 31, so the two must change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

QByteArray hmacSha1(const QByteArray& key, const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha1(), key.constData(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), out, &length)) {
    return {};
  }
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

}  // namespace

QString Totp::base32Encode(const QByteArray& bytes) {
  QString out;
  quint32 buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | static_cast<quint8>(c);
    bits += 8;
    while (bits >= 5) {
      out.append(QLatin1Char(kAlphabet[(buffer >> (bits - 5)) & 0x1f]));
      bits -= 5;
    }
  }
  // Leftover bits are padded with zeros on the right. Byte 0x66 gives 01100, which is M, then 110
  // padded to 11000, which is Y.
  if (bits > 0) out.append(QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 0x1f]));
  return out;
}

std::optional<QByteArray> Totp::base32Decode(const QString& text) {
  QByteArray out;
  quint32 buffer = 0;
  int bits = 0;
  for (const QChar ch : text) {
    if (ch == QLatin1Char('=') || ch == QLatin1Char(' ')) continue;
    const char c = static_cast<char>(ch.toUpper().toLatin1());
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= '2' && c <= '7') value = c - '2' + 26;
    if (value < 0) return std::nullopt;
    buffer = (buffer << 5) | static_cast<quint32>(value);
    bits += 5;
    // "MY" collects 10 bits, of which the top 8 give back 0x66; the 2 padding bits left at the end
    // are dropped.
    if (bits >= 8) {
      out.append(static_cast<char>((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  // Empty text, or a single character with its 5 bits, holds no full byte and counts as invalid.
  if (out.isEmpty()) return std::nullopt;
  return out;
}

QString Totp::generateSecret() { return base32Encode(crypto::randomBytes(20)); }

std::optional<QString> Totp::code(const QString& secretBase32, qint64 unixSeconds) {
  const std::optional<QByteArray> key = base32Decode(secretBase32);
  if (!key || unixSeconds < 0) return std::nullopt;
  quint64 counter = static_cast<quint64>(unixSeconds / kStepSeconds);
  QByteArray message(8, '\0');
  // The counter is written big-endian, lowest byte last: 59 seconds is step 1, so only message[7]
  // is non-zero.
  for (int i = 7; i >= 0; --i) {
    message[i] = static_cast<char>(counter & 0xff);
    counter >>= 8;
  }
  const QByteArray mac = hmacSha1(*key, message);
  if (mac.size() != 20) return std::nullopt;
  // The low four bits of the last byte pick an offset from 0 to 15, so the four bytes read end at
  // index 18 at most.
  const int offset = mac[19] & 0x0f;
  const quint32 binary = (static_cast<quint32>(mac[offset] & 0x7f) << 24) |
                         (static_cast<quint32>(static_cast<quint8>(mac[offset + 1])) << 16) |
                         (static_cast<quint32>(static_cast<quint8>(mac[offset + 2])) << 8) |
                         static_cast<quint32>(static_cast<quint8>(mac[offset + 3]));
  // Zero padding keeps the length fixed: 7000042 leaves 42 and becomes "000042".
  return QStringLiteral("%1").arg(binary % 1000000u, kDigits, 10, QLatin1Char('0'));
}

bool Totp::verify(const QString& secretBase32, const QString& code, qint64 unixSeconds) {
  if (code.size() != kDigits) return false;
  for (int step = -1; step <= 1; ++step) {
    // At 60 seconds this tries 30, 60 and 90, which are steps 1, 2 and 3. Close to the epoch the
    // earlier time is negative, code() returns nothing and that step is skipped.
    const std::optional<QString> expected = Totp::code(secretBase32, unixSeconds + step * kStepSeconds);
    if (expected && crypto::constantTimeEquals(expected->toLatin1(), code.toLatin1())) return true;
  }
  return false;
}

QString Totp::provisioningUri(const QString& issuer, const QString& account, const QString& secretBase32) {
  const QString label = QString::fromLatin1(QUrl::toPercentEncoding(issuer)) + QLatin1Char(':') +
                        QString::fromLatin1(QUrl::toPercentEncoding(account));
  return QStringLiteral("otpauth://totp/%1?secret=%2&issuer=%3&algorithm=SHA1&digits=%4&period=%5")
      .arg(label, secretBase32, QString::fromLatin1(QUrl::toPercentEncoding(issuer)))
      .arg(kDigits)
      .arg(kStepSeconds);
}

}  // namespace vosk::sim
