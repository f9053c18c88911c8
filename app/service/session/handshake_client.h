#pragma once
#include "app/service/session/handshake_keys.h"
#include "app/service/transport/lean_api_client.h"

namespace vosk {

// The verified reply of handshake/init.
struct HandshakeReply {
  QString sessionId;
  QString serverPublicKeyBase64;  // as received
  QString kid;
  qint64 expiresAt = 0;
};

// The client of the session handshake (no interceptors; the handshake is neither sealed nor
// device-signed). A signed reply must carry a valid signature of one of the trusted keys; an
// unsigned one is accepted only over HTTPS.
class HandshakeClient : public LeanApiClient {
  Q_OBJECT
 public:
  static constexpr const char* kPath = "/api/v1/app/handshake/init";

  HandshakeClient(QString baseUrl, HandshakeKeys keys, QObject* parent = nullptr);

  // Sends the client's ephemeral public key (standard base64); throws ApiException.
  QCoro::Task<HandshakeReply> init(const QString& clientPublicKeyBase64);

  // Checks a reply body (hasBody: whether any reply bytes arrived). Throws ApiException with
  // "empty handshake response", "malformed handshake response", "unknown handshake sig_kid: …",
  // "handshake signature invalid" or "handshake not signed (plaintext requires signature)".
  static HandshakeReply parseReply(const Json& body, bool hasBody, const QString& baseUrl, const HandshakeKeys& keys);
  static void verifySignature(const Json& body, const QString& serverPublicKeyBase64, const QString& sessionId,
                              const QString& baseUrl, const HandshakeKeys& keys);

  const HandshakeKeys& keys() const { return keys_; }
  void setKeys(HandshakeKeys keys) { keys_ = std::move(keys); }

 private:
  HandshakeKeys keys_;
};

}  // namespace vosk
