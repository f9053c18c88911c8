#pragma once
#include "app/service/session/crypto_service.h"
#include "app/service/transport/json_text.h"
#include "app/service/session/session.h"

#include <QString>
#include <functional>

namespace vosk {

// The sealed body form {sid, n, c, t, ts}: AES-256-GCM under the session key, with associated
// data binding session, time, direction, path and canonical query.
class Envelope {
 public:
  static constexpr const char* kRequestDirection = "POST";
  static constexpr const char* kReplyDirection = "RESP";

  // sid, ts in decimal, direction, path and canonical query run together, in UTF-8.
  static QByteArray aad(const QString& query, const QString& direction, const QString& path, const QString& sessionId,
                        const QString& timestampDecimal);
  static QByteArray aad(const QString& query, const QString& direction, const QString& path, const QString& sessionId,
                        qint64 timestamp) {
    return aad(query, direction, path, sessionId, QString::number(timestamp));
  }

  static Json seal(const CryptoService& crypto, const Session& session, const QString& query, const QString& path,
                   const QByteArray& plaintext, qint64 timestamp, const QString& direction = kRequestDirection);

  // Opens a sealed reply. sessionFor finds the session a sid names (nullptr when it is not one of
  // ours); hasSession says whether any session exists. Throws ApiException with the messages
  // "no active session for decrypt", "malformed response envelope", "session_id mismatch",
  // "decrypted response is not a JSON object" and "decrypt failed: …".
  static Json open(const CryptoService& crypto, const Json& envelope, const QString& query, const QString& path,
                   bool hasSession, const std::function<const Session*(const QString& sid)>& sessionFor,
                   const QString& direction = kReplyDirection);

  // A JSON object holding the keys c, n and t (the shape of a sealed body).
  static bool looksSealed(const Json& body);
};

}  // namespace vosk
