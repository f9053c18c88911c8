/*
 * Turns plaintext into the sealed JSON body and back. Both directions rebuild the associated data
 * from the session id, timestamp, direction, path and query, so a body moved to another path or
 * session does not open. Sealing writes the id and timestamp beside the ciphertext; opening reads
 * them back, asks the caller's lookup for the session and takes the key from there. Every failure
 * while opening leaves as an ApiException.
 */
#include "app/service/session/envelope.h"

#include "app/foundation/crypto.h"
#include "app/service/transport/api_exception.h"

namespace vosk {

// The parts join without separators, so their order is part of the format. Session "ab", time 17,
// direction "POST", path "/x" and query "q=1" give "ab17POST/xq=1".
QByteArray Envelope::aad(const QString& query, const QString& direction, const QString& path, const QString& sessionId,
                         const QString& timestampDecimal) {
  return (sessionId + timestampDecimal + direction + path + query).toUtf8();
}

// Looks at key presence alone. A body such as {"c":1,"n":2,"t":3} passes here and is then refused
// by open as malformed.
bool Envelope::looksSealed(const Json& body) {
  return body.is_object() && body.contains("c") && body.contains("n") && body.contains("t");
}

Json Envelope::seal(const CryptoService& crypto, const Session& session, const QString& query, const QString& path,
                    const QByteArray& plaintext, qint64 timestamp, const QString& direction) {
  const QByteArray associated = aad(query, direction, path, session.sessionId, timestamp);
  const CryptoService::Sealed sealed = crypto.encrypt(associated, session.key, plaintext);
  Json envelope = Json::object();
  envelope["sid"] = session.sessionId.toStdString();
  envelope["n"] = crypto::base64Encode(sealed.nonce).toStdString();
  envelope["c"] = crypto::base64Encode(sealed.ciphertext).toStdString();
  envelope["t"] = crypto::base64Encode(sealed.tag).toStdString();
  // Stored as a number whose decimal digits must equal those already bound into the associated
  // data.
  envelope["ts"] = timestamp;
  return envelope;
}

Json Envelope::open(const CryptoService& crypto, const Json& envelope, const QString& query, const QString& path,
                    bool hasSession, const std::function<const Session*(const QString& sid)>& sessionFor,
                    const QString& direction) {
  if (!hasSession) throw ApiException(QStringLiteral("no active session for decrypt"));

  auto textOf = [&](const char* key) -> const Json* {
    if (!envelope.is_object()) return nullptr;
    const auto it = envelope.find(key);
    // The pointer refers into the caller's envelope and is valid only as long as that object is.
    return it != envelope.end() && it->is_string() ? &*it : nullptr;
  };
  const Json* sid = textOf("sid");
  const Json* n = textOf("n");
  const Json* c = textOf("c");
  const Json* t = textOf("t");
  const Json* ts = nullptr;
  if (envelope.is_object()) {
    const auto it = envelope.find("ts");
    // Fractional numbers are refused, even 17.0, because their text would not match the decimal
    // form used in sealing.
    if (it != envelope.end() && it->is_number_integer()) ts = &*it;
  }
  if (!sid || !n || !c || !t || !ts)
    throw ApiException::withBody(QStringLiteral("malformed response envelope"), envelope);

  const QString sessionId = QString::fromStdString(sid->get<std::string>());
  // A missing lookup function counts as finding no session.
  const Session* session = sessionFor ? sessionFor(sessionId) : nullptr;
  if (!session) throw ApiException::withBody(QStringLiteral("session_id mismatch"), envelope);

  // Dumping the integer keeps its digits without narrowing to qint64, so an unsigned value above
  // INT64_MAX still yields its own text.
  const QByteArray associated = aad(query, direction, path, sessionId, QString::fromStdString(ts->dump()));
  QString failure;
  try {
    const auto decode = [](const Json* text) {
      const std::string& s = text->get_ref<const std::string&>();
      return crypto::base64Decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    };
    const auto nonce = decode(n);
    const auto ciphertext = decode(c);
    const auto tag = decode(t);
    // The checks run from encoding to sizes to tag to content, so the message names the first
    // thing that failed. Nothing of the plaintext is parsed until the tag has verified.
    if (!nonce || !ciphertext || !tag) {
      failure = QStringLiteral("invalid base64 in envelope");
    } else if (nonce->size() != crypto::kGcmNonceSize) {
      failure = QStringLiteral("nonce must be 12 bytes, got %1").arg(nonce->size());
    } else if (tag->size() != crypto::kGcmTagSize) {
      failure = QStringLiteral("tag must be 16 bytes, got %1").arg(tag->size());
    } else if (auto plain = crypto.decrypt(associated, *ciphertext, session->key, *nonce, *tag); !plain) {
      failure = QStringLiteral("authentication tag mismatch");
    } else if (!JsonText::isValidUtf8(*plain)) {
      failure = QStringLiteral("plaintext is not valid UTF-8");
    } else {
      QString parseError;
      auto value = JsonText::parse(*plain, &parseError);
      if (!value) {
        failure = QStringLiteral("invalid JSON: ") + parseError;
      } else if (!value->is_object()) {
        throw ApiException(QStringLiteral("decrypted response is not a JSON object"));
      } else {
        return std::move(*value);
      }
    }
  } catch (const ApiException&) {
    // Lets the "not a JSON object" error keep its own message instead of gaining the "decrypt
    // failed: " prefix.
    throw;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  throw ApiException(QStringLiteral("decrypt failed: ") + failure);
}

}  // namespace vosk
