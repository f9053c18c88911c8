/*
 * Agrees session keys with the service and seals and opens messages under them. A sealing call
 * goes through ensureSession, which reuses the current session or joins or starts a handshake; the
 * handshake derives the key and stores the session before its waiters resume. Replaced sessions
 * move to the front of a short list, where open still finds them by id. The current session, that
 * list and the pending task are the shared state, and coroutines that touch it after a wait first
 * check that the service still exists.
 */
#include "app/service/session/session_service.h"

#include "app/foundation/clock.h"
#include "app/foundation/crypto.h"
#include "app/service/transport/api_exception.h"
#include "app/service/session/handshake_client.h"
#include "app/service/service_log.h"

namespace vosk {

SessionService::SessionService(HandshakeClient* client, CryptoService* crypto, QObject* parent)
    : QObject(parent), client_(client), crypto_(crypto) {}

// With an expiry of 1000 this turns true at second 970.
bool SessionService::needsRenewal(const Session& session) const {
  const qint64 nowSeconds = Clock::instance().nowMs() / 1000;
  return nowSeconds >= session.expiresAt - kRenewBeforeSeconds;
}

QCoro::Task<Session> SessionService::ensureSession() {
  // Returned as a copy: QCoro 0.8 moves from an lvalue given to co_return.
  if (session_ && !needsRenewal(*session_)) co_return Session(*session_);
  co_return co_await handshakeShared();
}

QCoro::Task<Session> SessionService::handshakeShared() {
  Clock& clock = Clock::instance();
  // The window is measured on the monotonic clock, so a change of the system time neither
  // stretches nor cuts it. Past 15 s a caller starts a handshake of its own, which takes the place
  // of the old one in pending_.
  if (pending_ && !pending_->done() && clock.monotonicMs() - pendingStartedMonoMs_ < kShareWindowMs) {
    // A copy of the pointer, because pending_ may be reset or replaced during the wait.
    auto joined = pending_;
    co_return co_await joined->wait();
  }
  pendingStartedMonoMs_ = clock.monotonicMs();
  handshakeStartedAtMs_ = clock.nowMs();
  std::shared_ptr<SharedTask<Session>> started;
  QPointer<SessionService> self(this);
  // The callback must recognise its own task, which does not exist until start returns, so the
  // pointer is filled in afterwards. It is weak because the task owns the callback, and a strong
  // one would form a cycle. The comparison keeps an old handshake that ends late from clearing a
  // newer pending_.
  auto holder = std::make_shared<std::weak_ptr<SharedTask<Session>>>();
  started = SharedTask<Session>::start(handshake(), [self, holder] {
    if (self && self->pending_ && self->pending_ == holder->lock()) self->pending_.reset();
  });
  *holder = started;
  // A handshake that ended inside start has already run its callback, so nothing would clear it
  // from pending_ later.
  if (!started->done()) pending_ = started;
  co_return co_await started->wait();
}

QCoro::Task<Session> SessionService::renew() {
  if (session_) {
    recent_.push_front(*session_);
    while (recent_.size() > kRecentSessions) recent_.pop_back();
  }
  // If the new handshake fails there is no current session, and the next ensureSession tries
  // again.
  session_.reset();
  co_return co_await handshakeShared();
}

void SessionService::dropSession() {
  // Replies to requests sealed before the change may still arrive; their session stays known.
  if (session_) {
    recent_.push_front(*session_);
    while (recent_.size() > kRecentSessions) recent_.pop_back();
  }
  session_.reset();
}

void SessionService::store(const Session& session) {
  if (session_ && session_->sessionId != session.sessionId) {
    recent_.push_front(*session_);
    while (recent_.size() > kRecentSessions) recent_.pop_back();
  }
  session_ = session;
}

// Looks at the current session first, then from the newest replaced one to the oldest. The pointer
// is valid only until session_ or recent_ changes.
const Session* SessionService::sessionFor(const QString& sid) const {
  if (session_ && session_->sessionId == sid) return &*session_;
  for (const auto& s : recent_)
    if (s.sessionId == sid) return &s;
  return nullptr;
}

QCoro::Task<Session> SessionService::handshake() {
  QPointer<SessionService> self(this);
  QPointer<HandshakeClient> client = client_;
  if (!client) throw ApiException(QStringLiteral("handshake failed"));
  CryptoService::KeyPair pair = crypto_->newKeyPair();
  const QString clientPub = QString::fromLatin1(crypto::base64Encode(pair.publicKey));
  // Read before the wait, so that a setKeys call during the handshake does not change the label
  // halfway.
  const QString label = client->keys().label;

  const HandshakeReply reply = co_await client->init(clientPub);
  if (!self) throw ApiException(QStringLiteral("handshake failed"));

  QByteArray key;
  const auto serverPub = crypto::base64Decode(reply.serverPublicKeyBase64.toUtf8());
  if (!serverPub || serverPub->size() != crypto::kX25519KeySize) {
    crypto::wipe(pair.privateKey);
    throw ApiException(QStringLiteral("malformed handshake response"));
  }
  try {
    QByteArray shared = crypto_->sharedSecret(pair, *serverPub);
    key = crypto_->deriveSessionKey(shared, label.toUtf8(), reply.sessionId.toUtf8());
    crypto::wipe(shared);
  } catch (const crypto::CryptoError&) {
    crypto::wipe(pair.privateKey);
    throw ApiException(QStringLiteral("malformed handshake response"));
  }
  crypto::wipe(pair.privateKey);

  Session session{reply.sessionId, key, reply.expiresAt};
  store(session);
  ServiceLog::debug(QStringLiteral("handshake ok sid=%1 kid=%2").arg(reply.sessionId, reply.kid));
  co_return session;
}

QCoro::Task<Json> SessionService::seal(const QString& query, const QString& path, const Json& body) {
  co_return co_await sealBytes(query, path, JsonText::compact(body));
}

QCoro::Task<Json> SessionService::sealBytes(const QString& query, const QString& path, const QByteArray& plaintext) {
  QPointer<SessionService> self(this);
  const Session session = co_await ensureSession();
  if (!self) throw ApiException(QStringLiteral("no active session for encrypt"));
  // Taken after a possible handshake, so that the time spent waiting does not age the timestamp.
  const qint64 ts = Clock::instance().nowMs() / 1000;
  co_return Envelope::seal(*crypto_, session, query, path, plaintext, ts);
}

Json SessionService::open(const QString& query, const Json& envelope, const QString& path) const {
  // Replaced sessions count too: after dropSession a late reply can still be opened.
  const bool hasSession = session_.has_value() || !recent_.empty();
  return Envelope::open(*crypto_, envelope, query, path, hasSession,
                        [this](const QString& sid) { return sessionFor(sid); });
}

}  // namespace vosk

namespace vosk {
HandshakeClient* SessionService::client() const { return client_.data(); }
}  // namespace vosk
