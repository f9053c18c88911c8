#pragma once
// The server's half of the sealed envelope: canonical query, associated data, opening a
// request envelope and sealing a reply.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <variant>

namespace vosk::sim {

class EnvelopeCodec {
 public:
  struct Parsed {
    QString sid;
    QByteArray nonceText;  // `n` as sent, the key of the replay check
    QByteArray nonce;
    QByteArray ciphertext;
    QByteArray tag;
    qint64 ts = 0;
  };

  // Pieces split on '&', empties dropped, sorted by UTF-16 code units, joined; never decoded.
  static QString canonicalQuery(QByteArrayView encodedQuery);
  static QByteArray aad(const QString& sid, qint64 ts, QByteArrayView direction, const QString& path,
                        const QString& canonicalQuery);

  // Checks the envelope's shape. Fails with APP_ENC_EMPTY_BODY or APP_ENC_MALFORMED.
  static std::variant<Parsed, QString> parse(QByteArrayView body);
  // The plaintext, or nothing when the tag does not verify.
  static std::optional<QByteArray> open(const Parsed& envelope, QByteArrayView key, const QString& path,
                                        const QString& canonicalQuery);
  // A reply envelope {sid, n, c, t, ts} sealed with direction "RESP".
  static nlohmann::ordered_json seal(const QString& sid, QByteArrayView key, qint64 ts, const QString& path,
                                     const QString& canonicalQuery, QByteArrayView plaintext);
};

}  // namespace vosk::sim
