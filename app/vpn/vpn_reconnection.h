#pragma once
// The session controller's reactions that end or renew a running connection without the user:
// the automatic disconnect when the subscription expired or its traffic is used up, the
// reconnect that setting and stack changes go through, the reaction to a change of the local
// network's IP stack (new plan, reset of the IP-stack preference, switch to a reachable node)
// and the failover away from a failed optimized node. Received traffic within the last 30 s
// counts as proof that the connection works and holds back the disconnect and the node switch.
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/foundation/clock.h"
#include "app/service/discovery/network_stack.h"

namespace vosk {

struct Subscription;
struct ServerNode;
struct VpnReactionContext;
class VpnBridge;
class VpnSessionController;

class VpnReconnection : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kExpiryGraceMs = 60'000;
  static constexpr qint64 kSettleMs = 5'000;
  static constexpr qint64 kSettlePollMs = 100;
  static constexpr qint64 kStackDebounceMs = 5'000;
  static constexpr qint64 kPlanCheckDelayMs = 600;
  static constexpr qint64 kQuietAfterAttemptMs = 10'000;

  VpnReconnection(const VpnReactionContext& context, VpnSessionController& controller, QObject* parent = nullptr);
  ~VpnReconnection() override;

  // Follows the subscription, the network stack and the selected node.
  void start();

  static bool expired(const Subscription& subscription, qint64 nowMs);
  static bool depleted(const Subscription& subscription);
  static bool reachable(const ServerNode& node, NetworkStack stack);

  // Waits until the bridge is disconnected or in error, at most 5 s.
  static QCoro::Task<void> settle(VpnBridge& bridge, Clock& clock);
  QCoro::Task<void> reconnect();
  QCoro::Task<void> reconnectIfActive();

  void onSubscription();
  void onStack(NetworkStack value);
  void planCheck();
  void optimizedNodeFailover();

 private:
  QCoro::Task<void> confirmAutoDisconnect(std::shared_ptr<const Subscription> seen);
  QCoro::Task<void> confirmStack(quint64 generation, NetworkStack value);
  void ipStackReset();
  void planCheckFired();
  void nodeSwitch(const ServerNode& current, NetworkStack stack);
  bool active() const;
  std::shared_ptr<const Subscription> currentSubscription() const;
  bool hasUserService() const;
  bool quietAfterAttempt() const;
  Clock& clock() const;

  const VpnReactionContext& context_;
  QPointer<VpnSessionController> controller_;
  bool autoDisconnectBusy_ = false;
  std::optional<NetworkStack> lastStack_;
  quint64 stackGeneration_ = 0;
  TimerHandle stackDebounce_;
  TimerHandle planCheckTimer_;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace vosk
