#pragma once
// A minimal client for the provider tests, written from the protocol rather than from the
// application's service client: it handshakes, seals and opens envelopes, signs as a device and
// talks raw HTTP over sockets.
#include "sim/provider/provider_server.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace vosk::sim::test {

struct Reply {
  bool finished = false;
  int status = 0;
  QByteArray body;
  int networkError = 0;  // QNetworkReply::NetworkError
  nlohmann::json json() const;
};

using Headers = std::map<QByteArray, QByteArray>;

// Posts and waits (real time, loopback only). `path` may carry a query.
Reply post(const QString& baseUrl, const QString& pathAndQuery, const QByteArray& body, const Headers& headers = {});

// Starts a post and returns at once; the returned reply fills in while events are processed.
std::shared_ptr<Reply> postAsync(const QString& baseUrl, const QString& pathAndQuery, const QByteArray& body,
                                 const Headers& headers = {});

// Sends raw bytes on a fresh connection and collects what comes back until the peer closes or
// `untilBytes` are in (or the guard runs out).
QByteArray rawExchange(quint16 port, const QByteArray& bytes, int guardMs = 3000);

bool waitUntil(const std::function<bool()>& done, int guardMs = 5000);

struct ClientSession {
  QString id;
  QByteArray key;
  qint64 expiresAt = 0;
};

struct Identity {
  QString deviceId;
  QString secret;
  int secretVer = 0;
};

struct HandshakeResult {
  Reply reply;
  std::optional<ClientSession> session;  // when the reply verified
};

HandshakeResult handshake(const ProviderServer& server);

QByteArray aad(const QString& sid, qint64 ts, const char* direction, const QString& path, const QString& canonicalQuery);
// Envelope bytes {sid, n, c, t, ts}. `nonce` empty: a fresh one.
QByteArray seal(const ClientSession& s, qint64 ts, const QString& path, const QString& canonicalQuery,
                const QByteArray& plain, QByteArray nonce = {});
// The opened reply object, or nothing when it does not open (any reason).
std::optional<nlohmann::json> open(const ClientSession& s, const QByteArray& envelope, const QString& path,
                                   const QString& canonicalQuery);
bool isEnvelope(const QByteArray& body);

Headers signHeaders(const Identity& id, const QString& path, const QString& canonicalQuery, const QByteArray& plain,
                    qint64 ts, QByteArray nonceHex = {});

// A sealed (and, with an identity, signed) request; the reply opened when it is an envelope.
struct SealedReply {
  Reply raw;
  std::optional<nlohmann::json> opened;
  nlohmann::json body() const { return opened ? *opened : raw.json(); }
  std::string errorCode() const;
};
SealedReply sealedPost(const ProviderServer& server, const ClientSession& s, const QString& path,
                       const QByteArray& plain, const Identity* id = nullptr, const QString& rawQuery = {});

Identity registerDevice(const ProviderServer& server, const ClientSession& s);

}  // namespace vosk::sim::test
