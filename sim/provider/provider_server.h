#pragma once
// The local stand-in for the provider's service: the session handshake with its own Ed25519
// signing key, sealed request and reply envelopes, device registration, secret refresh and
// request signatures, heartbeat, connection reports and logout, behind one route table that
// later features extend with their data endpoints. Tests run it in-process on an ephemeral
// loopback port; the vosk-provider program runs it with a data folder.
#include "app/foundation/clock.h"
#include "sim/provider/http_server.h"
#include "sim/provider/provider_types.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace vosk::sim {

class DiscoveryRoutes;
struct TestAuthority;

class ProviderServer : public QObject {
  Q_OBJECT
 public:
  using Fault = vosk::sim::Fault;

  static constexpr qint64 kDefaultSessionLifetimeSec = 3600;
  static constexpr qint64 kDefaultMaxSkewSec = 300;

  explicit ProviderServer(QObject* parent = nullptr);
  ~ProviderServer() override;

  // Loads the signing key, session-key label, devices and the JSON stores from the folder,
  // creating the key files and seeding the demo account and nodes on first use. Call before
  // listen(). False (with a reason) when the folder cannot be used.
  bool openDataDir(const QString& dir, QString* error = nullptr);
  QString dataDir() const { return dataDir_; }

  // Loopback only: any other address is refused.
  bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
  void close();
  quint16 port() const;
  QString baseUrl() const;  // http://127.0.0.1:PORT

  QString signingKeyId() const { return signingKid_; }
  QByteArray signingPublicKey() const { return signingPublic_; }  // raw 32 bytes
  QString sessionKeyLabel() const { return label_; }              // 22 ASCII characters

  // Writes (or updates) the client settings JSON: "api.base", "handshake.keys", "handshake.label",
  // and after startDiscovery() the endpoint set, resolvers, rescue locations and keys that lead
  // the client here by its own discovery. Other keys already in the file are kept.
  bool writeSettingsFile(const QString& path, QString* error = nullptr) const;

  // Session expiry, timestamp skew and injected delays follow this clock (default: Clock::instance()).
  void setClock(vosk::Clock* clock) { clock_ = clock; }
  vosk::Clock& clock() const { return clock_ ? *clock_ : vosk::Clock::instance(); }
  qint64 nowSec() const;

  void setSessionLifetimeSec(qint64 seconds) { sessionLifetimeSec_ = seconds; }
  void setMaxSkewSec(qint64 seconds) { maxSkewSec_ = seconds; }
  // Errors raised after a request envelope was opened are sealed (default); false sends them plain.
  void setSealErrors(bool seal) { sealErrors_ = seal; }
  // The heartbeat's `country_override`: none leaves the key out of the reply.
  void setCountryOverride(std::optional<QString> country) { countryOverride_ = std::move(country); }

  // ---- route table --------------------------------------------------------------------
  // Registers (or replaces) the handler for a path. Without options, RouteOptions::forPath.
  void route(const QString& path, RouteHandler handler, std::optional<RouteOptions> options = std::nullopt);
  bool hasRoute(const QString& path) const { return routes_.contains(path); }

  // A plain route for any method that answers with a whole reply of its own (name resolution,
  // rescue files); faults apply to it as to any path.
  using RawHandler = std::function<HttpResponse(const HttpRequest&)>;
  void rawRoute(const QString& path, RawHandler handler) { rawRoutes_.insert(path, std::move(handler)); }

  // ---- more listeners -------------------------------------------------------------------
  // Another loopback listener on the same routes: plain, or TLS under this instance's test
  // authority. Its port, 0 when it could not listen.
  quint16 addListener(bool tls);
  QList<quint16> listenerPorts(bool tls) const;
  const TestAuthority& authority();
  // Three TLS listeners, one more plain listener and the UDP DNS responder, for the client's
  // endpoint discovery. Call after listen().
  bool startDiscovery();
  bool discoveryStarted() const { return discoveryStarted_; }
  DiscoveryRoutes& discovery() { return *discovery_; }

  // ---- faults ---------------------------------------------------------------------------
  void injectFault(const QString& path, Fault fault);
  void clearFaults();

  // ---- what happened ---------------------------------------------------------------------
  QList<RecordedRequest> requests() const;
  QList<RecordedRequest> requestsTo(const QString& path) const;
  int countRequests(const QString& path) const;
  void clearRequests();

  // ---- sessions and devices --------------------------------------------------------------
  int sessionCount() const { return int(sessions_.size()); }
  QStringList sessionIds() const { return sessions_.keys(); }
  // Forgets every session: the next sealed request gets APP_ENC_UNKNOWN_SID.
  void expireAllSessions();
  void expireSession(const QString& sessionId);

  QList<DeviceRecord> devices() const;
  std::optional<DeviceRecord> device(const QString& deviceId) const;
  // The next signed request of that device gets APP_DEV_UNKNOWN.
  void forgetDevice(const QString& deviceId);
  void forgetAllDevices();
  // Replaces the device's secret with one the client does not know; its next signed request
  // gets APP_DEV_SIG_INVALID. The secret the client holds still signs a secret refresh.
  void invalidateDeviceSecret(const QString& deviceId);
  // "active", "kicked" or "banned".
  void setDeviceStatus(const QString& deviceId, const QString& status);
  QList<nlohmann::json> connectionReports() const { return connectionReports_; }
  int logoutCount() const { return logoutCount_; }

  // ---- JSON stores for the data endpoints --------------------------------------------------
  // A named JSON document kept in memory and, with a data folder, in <data>/<name>.json.
  nlohmann::json& store(const QString& name);
  bool saveStore(const QString& name);

 signals:
  void requestFinished(const QString& path, int status);

 private:
  // Nonces seen within the skew window (nonce → its timestamp). Older ones are dropped now and
  // then: a request that old is refused for its timestamp before its nonce is looked at.
  struct NonceTable {
    QHash<QByteArray, qint64> seen;
    qsizetype pruneAt = 1024;
  };
  struct Session {
    QString id;
    QByteArray key;
    qint64 expiresAt = 0;
    NonceTable nonces;  // envelope nonces
  };
  struct Route {
    RouteHandler handler;
    RouteOptions options;
  };

  void onRequest(const HttpRequest& request, HttpReplier replier);
  void process(const HttpRequest& request, const HttpReplier& replier, const Fault& fault,
               const std::shared_ptr<RecordedRequest>& record);
  Fault takeFault(const QString& path);
  static void spoilData(nlohmann::json& body, const Fault& fault);

  QString openEnvelope(const HttpRequest& request, RouteContext& ctx, RecordedRequest& record);
  QString verifySignature(const HttpRequest& request, RouteContext& ctx, bool acceptPrevious);

  void registerBuiltInRoutes();
  RouteReply handshake(RouteContext& ctx);
  RouteReply registerDevice(RouteContext& ctx);
  RouteReply refreshSecret(RouteContext& ctx);
  RouteReply heartbeat(RouteContext& ctx);
  RouteReply connectionReport(RouteContext& ctx);
  RouteReply logout(RouteContext& ctx);

  Session* liveSession(const QString& id);
  void remember(NonceTable& table, const QByteArray& nonce, qint64 ts) const;
  void generateSigningKey();
  bool loadKeyFile(QString* error);
  void loadDevices();
  void saveDevices();
  QString newSecret() const;

  HttpServer* http_;
  QList<HttpServer*> listeners_;
  QHash<QString, RawHandler> rawRoutes_;
  std::unique_ptr<TestAuthority> authority_;
  std::unique_ptr<DiscoveryRoutes> discovery_;
  bool discoveryStarted_ = false;
  vosk::Clock* clock_ = nullptr;
  QString dataDir_;
  QString signingKid_;
  QByteArray signingPrivate_;  // Ed25519 seed
  QByteArray signingPublic_;
  QString label_;
  qint64 sessionLifetimeSec_ = kDefaultSessionLifetimeSec;
  qint64 maxSkewSec_ = kDefaultMaxSkewSec;
  bool sealErrors_ = true;
  std::optional<QString> countryOverride_ = QString();

  QHash<QString, Route> routes_;
  QHash<QString, QList<Fault>> faults_;
  QList<std::shared_ptr<RecordedRequest>> records_;
  QHash<QString, Session> sessions_;
  QHash<QString, DeviceRecord> devices_;
  QHash<QString, NonceTable> deviceNonces_;
  QList<nlohmann::json> connectionReports_;
  int logoutCount_ = 0;
  std::map<QString, nlohmann::json> stores_;
};

}  // namespace vosk::sim
