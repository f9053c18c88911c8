#pragma once
// The application-wide owner of the VPN connection: mirrors its bridge's streams into the
// values the screens read (status, traffic, connected time, tamper flag, modes), remembers when
// the connection was established across restarts, and tells a dropped connection from one the
// user ended. Every connect goes through connectGuarded, every disconnect through disconnect or
// disconnectIfActive.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/foundation/clock.h"
#include "app/vpn/stack_plan.h"
#include "app/vpn/vpn_types.h"

namespace vosk {

class BinaryMessenger;
class LocalStorage;
class NetworkStackProber;
struct ServerNode;
class VpnBridge;
class VpnDisconnectPort;
class VpnSwitchPort;
class VpnSessionHooks;
class VpnSettings;

class VpnSessionController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
  Q_PROPERTY(qint64 trafficDown READ trafficDown NOTIFY trafficChanged)
  Q_PROPERTY(qint64 trafficDownSpeed READ trafficDownSpeed NOTIFY trafficChanged)
  Q_PROPERTY(QString routingMode READ routingModeName NOTIFY routingModeChanged)
  Q_PROPERTY(QString tunnelMode READ tunnelModeName NOTIFY tunnelModeChanged)
  Q_PROPERTY(qint64 connectedAt READ connectedAtOrZero NOTIFY connectedAtChanged)
  Q_PROPERTY(int activeMixedPort READ activeMixedPortOrZero NOTIFY activeMixedPortChanged)
  Q_PROPERTY(int connectedSeconds READ connectedSeconds NOTIFY connectedSecondsChanged)
  Q_PROPERTY(bool tampered READ tampered NOTIFY tamperedChanged)

 public:
  static constexpr const char* kRoutingModeKey = "routing_mode";
  static constexpr const char* kTunnelModeKey = "tunnel_mode";
  static constexpr const char* kConnectedAtKey = "vpn.connected_at";

  struct Dependencies {
    LocalStorage* storage = nullptr;       // required
    VpnSettings* settings = nullptr;       // the IP-stack preference worker; optional
    BinaryMessenger* messenger = nullptr;  // the host's channels, for the bridge
    Clock* clock = nullptr;                // Clock::instance()
    std::shared_ptr<VpnSessionHooks> hooks;  // the later Parts' reactions; none: the no-op base
    std::function<QCoro::Task<bool>()> probeNetwork;  // handed to the bridge
    // Whether the application is in the foreground (its window active or merely inactive).
    std::function<bool()> isForeground;
  };

  explicit VpnSessionController(Dependencies dependencies, QObject* parent = nullptr);
  ~VpnSessionController() override;

  // The reactions, when they need the controller to be made first; before start().
  void setHooks(std::shared_ptr<VpnSessionHooks> hooks);

  // The container's start and removal of the instance.
  void start();
  void shutdown();

  VpnStatus status() const { return status_; }
  TrafficStats traffic() const { return traffic_; }
  RoutingMode routingMode() const { return routingMode_; }
  TunnelMode tunnelMode() const { return tunnelMode_; }
  std::optional<qint64> connectedAt() const { return connectedAt_; }  // ms since the epoch
  std::optional<int> activeMixedPort() const { return activeMixedPort_; }
  int connectedSeconds() const { return connectedSeconds_; }
  bool tampered() const { return tampered_; }
  std::optional<StackPlan> currentPlan() const { return currentPlan_; }
  std::optional<qint64> attemptStartedAt() const { return attemptStartedAt_; }

  QString statusName() const { return enumValueName(status_); }
  qint64 trafficDown() const { return traffic_.down; }
  qint64 trafficDownSpeed() const { return traffic_.downSpeed; }
  QString routingModeName() const { return enumValueName(routingMode_); }
  QString tunnelModeName() const { return enumValueName(tunnelMode_); }
  qint64 connectedAtOrZero() const { return connectedAt_.value_or(0); }
  int activeMixedPortOrZero() const { return activeMixedPort_.value_or(0); }

  // The controller's bridge, created on first use; the tray restores and clears the proxy here.
  VpnBridge& bridge();

  QCoro::Task<void> setTunnelMode(TunnelMode mode);
  QCoro::Task<void> setRoutingMode(RoutingMode mode);

  // Connected: disconnect; connecting or disconnecting: nothing; otherwise connectGuarded.
  QCoro::Task<void> toggle();
  // Runs connect and turns any error into the failure display; never fails.
  QCoro::Task<void> connectGuarded();
  QCoro::Task<void> connect();
  QCoro::Task<void> disconnect();
  // Disconnects the registered controller when it is connected or connecting.
  static QCoro::Task<void> disconnectIfActive();
  // This controller's disconnect when it is connected or connecting; also served to the
  // session's sign-out and kicked-device handling as their VpnDisconnectPort.
  QCoro::Task<void> disconnectWhenActive();
  VpnDisconnectPort& disconnectPort();
  // Served to a forced server switch pushed by the provider: the reconnect to the new node.
  VpnSwitchPort& switchPort();
  // A controller is registered and connected.
  static bool isConnected();

  // For the flow and the reconnection: the port of the attempt being started, and a reconnect
  // in progress (its stop and restart are not a drop).
  void setActiveMixedPort(std::optional<int> port);
  void setReconnecting(bool reconnecting) { reconnecting_ = reconnecting; }
  bool reconnecting() const { return reconnecting_; }
  // Received traffic within the last 30 s.
  bool receiving() const;
  void setCurrentPlan(std::optional<StackPlan> plan) { currentPlan_ = plan; }
  void setAttemptStartedAt(std::optional<qint64> at) { attemptStartedAt_ = at; }

  // Every connect is one attempt; a disconnect ends the attempt being prepared. The preparation
  // checks after each wait that its attempt is still the live one.
  quint64 currentAttempt() const { return attempt_; }
  bool attemptLive(quint64 attempt) const { return attempt == attempt_ && preparing_; }
  // The error state for the error display, then disconnected, unless another attempt began.
  QCoro::Task<void> showErrorThenDisconnected();
  // A tunnel mode for this run only (the fallback after a failed tunnel start): not stored,
  // no reconnect.
  void useTunnelModeForThisRun(TunnelMode mode);

  // The IP family plan for a node under the user's preference and the network's stack.
  static StackPlan stackPlanFor(const ServerNode& node, const VpnSettings* settings, const NetworkStackProber* prober);

  // Tells the provider how an attempt ended, in the background: the caller never waits and
  // never sees an error. Nothing without a registered connection reporter, nor for "connected"
  // without a selected node (a restored connection). The reason is cut to 200 characters.
  void reportConnection(const QString& result = QStringLiteral("connected"),
                        const std::optional<QString>& reason = std::nullopt);
  // The connection report and, with a registered diagnostics service, the failure-log report
  // with the core's recent lines (which decides by itself whether it is sent).
  void reportResult(const QString& result, std::optional<QString> reason = std::nullopt,
                    std::optional<QString> kind = std::nullopt);
  // "tun_failure" for a start failure that no retry answers: the failure's message, else the
  // bridge's last error, and the failure's kind.
  void reportTunFailure(const TunFailure& failure);
  // Reads the core's recent log lines for a failure report (empty once the bridge is gone).
  std::function<QCoro::Task<QString>()> coreLogReader();

 signals:
  void statusChanged();
  void trafficChanged();
  void routingModeChanged();
  void tunnelModeChanged();
  void connectedAtChanged();
  void activeMixedPortChanged();
  void connectedSecondsChanged();
  void tamperedChanged();

 private:
  void onStatus(VpnStatus next);
  void onTraffic(TrafficStats sample);
  void onTamper(bool tampered);
  void onFailure(const TunFailure& failure);
  void setStatus(VpnStatus status);
  void setConnectedAt(std::optional<qint64> at);
  void setConnectedSeconds(int seconds);
  void setTampered(bool tampered);
  void enterConnected();
  void resetDisconnected(VpnStatus prev);
  // The flow's own end of an attempt the bridge never saw.
  void settleDisconnected();
  void updateConnectedSeconds();
  void scheduleTick();
  void reportWithLastError(const QString& result, std::optional<QString> kind = std::nullopt);
  bool foreground() const;

  class DisconnectPort;
  class SwitchPort;

  Dependencies deps_;
  Clock& clock_;
  std::unique_ptr<DisconnectPort> disconnectPort_;
  std::unique_ptr<SwitchPort> switchPort_;
  std::shared_ptr<VpnSessionHooks> hooks_;
  std::unique_ptr<VpnBridge> bridge_;
  QList<QMetaObject::Connection> subscriptions_;

  VpnStatus status_ = VpnStatus::disconnected;
  TrafficStats traffic_;
  RoutingMode routingMode_ = RoutingMode::smart;
  TunnelMode tunnelMode_ = TunnelMode::tun;
  std::optional<qint64> connectedAt_;
  std::optional<int> activeMixedPort_;
  int connectedSeconds_ = 0;
  bool tampered_ = false;

  std::optional<StackPlan> currentPlan_;
  std::optional<qint64> attemptStartedAt_;
  bool reconnecting_ = false;
  bool userDisconnect_ = false;
  bool wasConnected_ = false;
  bool tunFailureHandled_ = false;
  quint64 attempt_ = 0;
  quint64 startedAttempt_ = 0;  // the attempt last handed to the bridge
  bool preparing_ = false;  // the flow runs and has not handed its request to the bridge
  std::optional<qint64> lastRxAt_;
  qint64 lastDownBytes_ = 0;
  TimerHandle ticker_;
};

}  // namespace vosk
