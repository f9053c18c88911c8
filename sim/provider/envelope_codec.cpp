/*
 * A request body is first parsed into decoded parts, then opened with the session key, and the
 * reply is sealed in the same layout. Both directions authenticate the session ID, timestamp,
 * direction, path and canonical query as associated data, so the caller must pass the same path
 * and query form the client used. The functions keep no state; looking up keys and checking for
 * replays or stale timestamps is left to the caller.
 */
#include "sim/provider/envelope_codec.h"

#include "app/foundation/crypto.h"

#include <QStringList>
#include <algorithm>

namespace vosk::sim {

QString EnvelopeCodec::canonicalQuery(QByteArrayView encodedQuery) {
  if (encodedQuery.isEmpty()) return {};
  QStringList pieces;
  // For example "b=2&&a=1" becomes "a=1&b=2", so the order in which parameters were sent doesn't
  // affect the tag.
  for (const QString& piece : QString::fromUtf8(encodedQuery).split(u'&'))
    if (!piece.isEmpty()) pieces.append(piece);
  // QString's ordering compares UTF-16 code units.
  std::sort(pieces.begin(), pieces.end());
  return pieces.join(u'&');
}

// The parts are joined without separators, the timestamp in decimal: "s1", 5, "POST", "/a" and
// "x=1" give "s15POST/ax=1". Both ends must build identical bytes.
QByteArray EnvelopeCodec::aad(const QString& sid, qint64 ts, QByteArrayView direction, const QString& path,
                              const QString& canonicalQuery) {
  QByteArray out = sid.toUtf8();
  out += QByteArray::number(ts);
  out += direction;
  out += path.toUtf8();
  out += canonicalQuery.toUtf8();
  return out;
}

std::variant<EnvelopeCodec::Parsed, QString> EnvelopeCodec::parse(QByteArrayView body) {
  // A body of nothing but whitespace counts as empty, not malformed.
  if (body.trimmed().isEmpty()) return QStringLiteral("APP_ENC_EMPTY_BODY");
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::exception&) {
    return QStringLiteral("APP_ENC_MALFORMED");
  }
  if (!j.is_object()) return QStringLiteral("APP_ENC_MALFORMED");
  // Presence and type are settled here because the get calls below throw on a wrong type, outside
  // the try block.
  for (const char* key : {"sid", "n", "c", "t"})
    if (!j.contains(key) || !j[key].is_string()) return QStringLiteral("APP_ENC_MALFORMED");
  // A quoted number or one with a fraction, such as 5.0, is refused.
  if (!j.contains("ts") || !j["ts"].is_number_integer()) return QStringLiteral("APP_ENC_MALFORMED");

  Parsed p;
  p.sid = QString::fromStdString(j["sid"].get<std::string>());
  p.nonceText = QByteArray::fromStdString(j["n"].get<std::string>());
  p.ts = j["ts"].get<qint64>();
  const auto nonce = crypto::base64Decode(p.nonceText);
  const auto ciphertext = crypto::base64Decode(QByteArray::fromStdString(j["c"].get<std::string>()));
  const auto tag = crypto::base64Decode(QByteArray::fromStdString(j["t"].get<std::string>()));
  // Nonce and tag must have their exact GCM sizes, so opening receives only well-sized values.
  if (!nonce || !ciphertext || !tag || nonce->size() != crypto::kGcmNonceSize ||
      tag->size() != crypto::kGcmTagSize || p.sid.isEmpty())
    return QStringLiteral("APP_ENC_MALFORMED");
  p.nonce = *nonce;
  p.ciphertext = *ciphertext;
  p.tag = *tag;
  return p;
}

std::optional<QByteArray> EnvelopeCodec::open(const Parsed& envelope, QByteArrayView key, const QString& path,
                                              const QString& canonicalQuery) {
  // With "POST" fixed here, a reply sealed under "RESP" fails verification if it is sent back as a
  // request.
  const QByteArray ad = aad(envelope.sid, envelope.ts, "POST", path, canonicalQuery);
  return crypto::aes256GcmOpenDetached(key, envelope.nonce, envelope.ciphertext, envelope.tag, ad);
}

nlohmann::ordered_json EnvelopeCodec::seal(const QString& sid, QByteArrayView key, qint64 ts, const QString& path,
                                           const QString& canonicalQuery, QByteArrayView plaintext) {
  // Each reply needs a fresh nonce: repeating one under the same key breaks GCM's secrecy and
  // authentication.
  const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceSize);
  const QByteArray ad = aad(sid, ts, "RESP", path, canonicalQuery);
  const crypto::GcmSealed sealed = crypto::aes256GcmSealDetached(key, nonce, plaintext, ad);
  nlohmann::ordered_json out;
  out["sid"] = sid.toStdString();
  out["n"] = crypto::base64Encode(nonce).toStdString();
  out["c"] = crypto::base64Encode(sealed.ciphertext).toStdString();
  out["t"] = crypto::base64Encode(sealed.tag).toStdString();
  // This must be the timestamp that went into the associated data, since the receiver rebuilds
  // that from the envelope.
  out["ts"] = ts;
  return out;
}

}  // namespace vosk::sim
