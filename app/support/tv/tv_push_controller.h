#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "app/foundation/clock.h"
#include "app/service/models/server_node.h"
#include "app/shell/common/base_controller.h"
#include "app/shell/update/upgrade_manifest.h"
#include "app/support/tv/tv_push_client.h"
#include "app/vpn/vpn_enums.h"

namespace vosk {

class AppLifecycle;
class TvEventStream;
enum class AppLifecycleState;

// What a paired TV is reported to the provider with.
struct TvDeviceReport {
  QString tvId;
  QString channel;
  std::optional<QString> tvVersion, tvModel, tvOs;
};

// The application's one TV pairing: the manual pairing with its verify code and version gate,
// the synchronisation while paired (a status poll every 15 s, the event socket, the first pushes
// of rule sets and release information, the report to the provider), pushing a node and
// watching the TV until it runs it, and unpairing. Its observables drive the TV screen.
//
// Once the TV has sealed a reply, only sealed replies count: a plain status, 403 or "not paired"
// is then a failed poll and ends nothing. A node push is watched under a generation of its
// own: replies that belong to an older watch or push are dropped, and a watch tick does not
// ask again while its previous request is open.
class TvPushController : public BaseController {
  Q_OBJECT
  Q_PROPERTY(bool paired READ paired NOTIFY pairedChanged)
  Q_PROPERTY(QVariantMap status READ statusVariant NOTIFY statusChanged)
  Q_PROPERTY(bool reachable READ reachable NOTIFY reachableChanged)
  Q_PROPERTY(bool lostPairing READ lostPairing NOTIFY lostPairingChanged)
  Q_PROPERTY(QVariant pendingNodeId READ pendingNodeIdVariant NOTIFY pendingNodeIdChanged)
  Q_PROPERTY(QVariantMap tvPings READ tvPingsVariant NOTIFY tvPingsChanged)

 public:
  static constexpr qint64 kStatusPeriodMs = 15'000;
  static constexpr int kPairedFalseLimit = 3;
  static constexpr int kFailureLimit = 2;
  static constexpr qint64 kWatchPeriodMs = 800;
  static constexpr int kStoppedTicks = 15;
  static constexpr int kWatchTicks = 75;
  static constexpr int kSocketAttempts = 3;
  static constexpr qint64 kReconnectDelayMs = 3'000;

  struct Dependencies {
    std::function<QList<ServerNode>()> nodes;  // every node, optimized copies included
    std::function<bool()> hasFetchedBundle;
    std::function<bool()> hasBuiltInBundle;
    std::function<QCoro::Task<void>()> ensureBundle;
    std::function<std::optional<QString>(CoreRegion, CoreStack)> baseConfigFor;
    std::function<CoreRegion()> region;
    std::function<QList<TvRelease>()> releases;
    std::function<QCoro::Task<bool>(TvDeviceReport)> reportDevice;
    QString appVersion;
    AppLifecycle* lifecycle = nullptr;
  };

  explicit TvPushController(Dependencies deps, QObject* parent = nullptr);
  ~TvPushController() override;

  bool paired() const { return paired_; }
  const std::optional<Json>& status() const { return status_; }
  QVariantMap statusVariant() const;
  bool reachable() const { return reachable_; }
  bool lostPairing() const { return lostPairing_; }
  std::optional<qint64> pendingNodeId() const { return pendingNodeId_; }
  QVariant pendingNodeIdVariant() const;
  const QMap<qint64, qint64>& tvPings() const { return tvPings_; }
  QVariantMap tvPingsVariant() const;
  TvPushClient& client() { return client_; }
  bool listening() const { return stream_ != nullptr; }
  int statusFailures() const { return statusFailures_; }
  int socketAttempts() const { return socketAttempts_; }

  // "host:port" ("[v6]:port" for an IPv6 literal) as the pairing form builds it.
  QCoro::Task<void> pairManual(QString address);
  Q_INVOKABLE void pair(const QString& address);
  bool onPaired(const TvPairResult& result);
  void startSync();
  void stopSync();
  QCoro::Task<void> pollStatus();
  void markUnpaired();
  QCoro::Task<void> pushNode(qint64 nodeId);
  Q_INVOKABLE void push(qint64 nodeId);
  void watchConnect(qint64 nodeId);
  static QString errorText(const QString& code);
  QCoro::Task<void> unpair(bool disconnectVpn = false);
  Q_INVOKABLE void unpairTv(bool disconnectVpn);
  // "Re-pair" on the lost-pairing view: back to the pairing form, nothing is sent.
  Q_INVOKABLE void forgetLostPairing();
  QString baseConfig() const;
  QCoro::Task<bool> showVerifyCode(TvEndpoint endpoint);
  static bool isNotPairedError(std::exception_ptr error);
  void onClose() override;

  // The event socket.
  void listenEvents();
  void onEvent(const Json& event);
  void onSocketClosed();
  void onResume(AppLifecycleState state);

  // A host the pairing may reach: an IPv4 or IPv6 literal or a host name.
  static bool isValidHost(const QString& host);
  // Splits "host:port" / "[v6]:port"; none when it is not that shape or the port is out of range.
  static std::optional<std::pair<QString, int>> parseAddress(const QString& address);
  // The releases as the TV reads them; only artifacts with a SHA-256 go (a release left with
  // none is left out).
  static Json releasesJson(const QList<TvRelease>& releases);

 signals:
  void pairedChanged();
  void statusChanged();
  void reachableChanged();
  void lostPairingChanged();
  void pendingNodeIdChanged();
  void tvPingsChanged();

 private:
  void setPaired(bool v);
  void setStatus(std::optional<Json> v);
  void setReachable(bool v);
  void setLostPairing(bool v);
  void setPending(std::optional<qint64> v);
  void statusFailed();
  void armStatusTimer();
  void endWatch();
  void watchTick(int generation);
  QCoro::Task<void> watchRequest(int generation, int tick);
  void stopListening();
  void pushUpgradeInfo();
  void reportDevice(const TvPairResult& result);
  // A reply that may be acted on: sealed, or from a TV that does not seal.
  bool trusted(const Json& reply) const;

  Dependencies deps_;
  TvPushClient client_;
  bool paired_ = false;
  std::optional<Json> status_;
  bool reachable_ = true;
  bool lostPairing_ = false;
  std::optional<qint64> pendingNodeId_;
  QMap<qint64, qint64> tvPings_;
  bool pairing_ = false;
  int statusFailures_ = 0;
  int socketAttempts_ = 0;
  int pairedFalseCount_ = 0;
  int syncGeneration_ = 0;
  // Counts the statuses the TV pushed: a poll answer that overtook one of them is older news.
  int statusEvents_ = 0;
  int pushGeneration_ = 0;
  int watchGeneration_ = 0;
  int watchTicks_ = 0;
  bool watchInFlight_ = false;
  TimerHandle statusTimer_;
  TimerHandle watchTimer_;
  QPointer<TvEventStream> stream_;
};

}  // namespace vosk
