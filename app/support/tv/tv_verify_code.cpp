/*
 * Turns a public key into a short code that people can compare by eye, and compares dotted version
 * strings piece by piece as numbers.
 */
#include "app/support/tv/tv_verify_code.h"

#include "app/foundation/crypto.h"
#include "app/support/tv/tv_protocol.h"

#include <QList>
#include <QStringList>

namespace vosk {

QString TvVerifyCode::of(const QByteArray& publicKey) {
  static const char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  const QByteArray digest = crypto::sha256(publicKey);
  quint64 bits = 0;
  // The first five digest bytes give 40 bits, exactly eight groups of five, so nothing is padded.
  for (int i = 0; i < 5; ++i) bits = (bits << 8) | quint8(digest[i]);
  QString code;
  for (int group = 0; group < 8; ++group) {
    if (group == 4) code += QLatin1Char('-');
    code += QLatin1Char(kAlphabet[(bits >> (35 - 5 * group)) & 0x1F]);
  }
  return code;
}

namespace {

QList<qint64> pieces(const QString& version) {
  QList<qint64> out;
  for (const QString& piece : version.split(QLatin1Char('.'))) {
    bool ok = false;
    const qint64 n = piece.toLongLong(&ok);
    // A dropped piece moves the later ones left: "1.x.3" reads as 1, 3.
    if (ok) out << n;
  }
  return out;
}

}  // namespace

bool TvVersion::isBelowMin(const QString& version, const QString& min) {
  const QList<qint64> have = pieces(version);
  const QList<qint64> want = pieces(min);
  // The first differing piece decides: 1.10 is not below 1.9, as 10 > 9, and 2 equals 2.0.
  for (qsizetype i = 0; i < std::max(have.size(), want.size()); ++i) {
    const qint64 a = i < have.size() ? have[i] : 0;
    const qint64 b = i < want.size() ? want[i] : 0;
    if (a < b) return true;
    if (a > b) return false;
  }
  return false;
}

bool TvVersion::isBelowMin(const QString& version) { return isBelowMin(version, QString::fromLatin1(tv::kMinTvVersion)); }

}  // namespace vosk
