#pragma once
#include "app/service/session/crypto_service.h"
#include "app/service/session/envelope.h"
#include "app/service/session/session.h"
#include "app/service/shared_task.h"

#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>
#include <optional>

namespace vosk {

class HandshakeClient;

// Keeps the sealed session: handshakes when there is none or it is due (30 s before expiry),
// shares one in-flight handshake among callers for 15 s, seals request bodies and opens replies.
class SessionService : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kRenewBeforeSeconds = 30;
  static constexpr qint64 kShareWindowMs = 15'000;
  // Sessions replaced by a newer handshake stay known this long (or until this many newer ones
  // exist), so that replies sealed under them still open.
  static constexpr int kRecentSessions = 4;

  SessionService(HandshakeClient* client, CryptoService* crypto, QObject* parent = nullptr);

  QCoro::Task<Session> ensureSession();
  bool needsRenewal(const Session& session) const;
  QCoro::Task<Session> handshakeShared();
  QCoro::Task<Session> renew();
  QCoro::Task<Session> handshake();
  // Forgets the current session (the endpoint changed); the next sealed request handshakes.
  void dropSession();

  const std::optional<Session>& session() const { return session_; }
  bool hasPendingHandshake() const { return pending_ && !pending_->done(); }
  qint64 handshakeStartedAt() const { return handshakeStartedAtMs_; }

  // Seals a body (its compact JSON) under the current session, handshaking first when needed.
  QCoro::Task<Json> seal(const QString& query, const QString& path, const Json& body);
  // Seals the given plaintext bytes (the caller's encoding of the canonical body).
  QCoro::Task<Json> sealBytes(const QString& query, const QString& path, const QByteArray& plaintext);
  // Opens a sealed reply without ever handshaking. Throws ApiException.
  Json open(const QString& query, const Json& envelope, const QString& path) const;

  HandshakeClient* client() const;
  CryptoService* crypto() const { return crypto_; }

 private:
  void store(const Session& session);
  const Session* sessionFor(const QString& sid) const;

  QPointer<HandshakeClient> client_;
  CryptoService* crypto_;
  std::optional<Session> session_;
  std::deque<Session> recent_;
  std::shared_ptr<SharedTask<Session>> pending_;
  qint64 pendingStartedMonoMs_ = 0;
  qint64 handshakeStartedAtMs_ = 0;
};

}  // namespace vosk
