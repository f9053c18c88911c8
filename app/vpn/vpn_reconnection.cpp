/*
 * Keeps a running session in line with its surroundings by reacting to changes of the
 * subscription, the reachable IP families and the selected node. A signal is treated as a hint:
 * the subscription is loaded again, a stack change is probed again, and a plan mismatch is judged
 * again after a delay before the session is touched. Changes that need a new tunnel meet in
 * reconnect(), which stops, waits for the bridge to settle and connects. The controller's
 * reconnecting flag keeps plan checks out during that time.
 */
#include "app/vpn/vpn_reconnection.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/user_service.h"
#include "app/service/models/server_node.h"
#include "app/service/models/subscription.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/vpn/vpn_bridge.h"
#include "app/vpn/vpn_node_source.h"
#include "app/vpn/vpn_reaction_context.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"

namespace vosk {

VpnReconnection::VpnReconnection(const VpnReactionContext& context, VpnSessionController& controller, QObject* parent)
    : QObject(parent), context_(context), controller_(&controller) {}

// The plan check callback holds a plain this, so its timer must not outlive the object.
VpnReconnection::~VpnReconnection() {
  for (const auto& c : connections_) QObject::disconnect(c);
  stackDebounce_.cancel();
  planCheckTimer_.cancel();
}

Clock& VpnReconnection::clock() const { return context_.clock ? *context_.clock : Clock::instance(); }

// Meant to be called once: a second call would connect the signals again and run each handler
// twice per change. Sources missing from the context are skipped.
void VpnReconnection::start() {
  if (context_.users)
    connections_ << connect(context_.users, &UserService::subscriptionChanged, this, &VpnReconnection::onSubscription);
  if (context_.prober)
    connections_ << connect(context_.prober, &NetworkStackProber::stackChanged, this, &VpnReconnection::onStack);
  if (context_.nodes)
    connections_ << connect(context_.nodes, &VpnNodeSource::selectedNodeChanged, this, &VpnReconnection::planCheck);
}

// expiredAt is in seconds and nowMs in milliseconds, hence the factor. An expiry of 1000 becomes
// 1000000 ms, and the record counts as expired only once now is past that plus the grace period. A
// record without expiry does not expire.
bool VpnReconnection::expired(const Subscription& subscription, qint64 nowMs) {
  return subscription.hasExpiry() && *subscription.expiredAt * 1000 + kExpiryGraceMs < nowMs;
}

// An allowance below 1 means no limit is applied here. With an allowance of 100, u = 40 and d = 60
// already count as depleted, since reaching the limit is enough.
bool VpnReconnection::depleted(const Subscription& subscription) {
  return subscription.transferEnable >= 1 && subscription.u + subscription.d >= subscription.transferEnable;
}

// One family shared by node and machine is enough; a node with only an IPv4 ingress is unreachable
// on a machine with only IPv6.
bool VpnReconnection::reachable(const ServerNode& node, NetworkStack stack) {
  return (node.ingressV4 && hasV4(stack)) || (node.ingressV6 && hasV6(stack));
}

bool VpnReconnection::active() const {
  return controller_ &&
         (controller_->status() == VpnStatus::connected || controller_->status() == VpnStatus::connecting);
}

// Holds back plan checks shortly after an attempt began, so a connect is not torn down by changes
// that accompany it. Without a known start there is no quiet time.
bool VpnReconnection::quietAfterAttempt() const {
  const auto at = controller_ ? controller_->attemptStartedAt() : std::nullopt;
  return at && clock().nowMs() - *at < kQuietAfterAttemptMs;
}

// Polls until the bridge reports disconnected or error. The deadline uses the monotonic clock, so
// a change of the system time neither shortens nor stretches it. Running out of time is logged and
// returns normally, which lets the caller connect anyway.
QCoro::Task<void> VpnReconnection::settle(VpnBridge& bridge, Clock& clock) {
  QPointer<VpnBridge> b(&bridge);
  const qint64 deadline = clock.monotonicMs() + kSettleMs;
  while (clock.monotonicMs() < deadline) {
    if (!b) co_return;
    if (b->state() == VpnStatus::disconnected || b->state() == VpnStatus::error) co_return;
    co_await clock.sleep(kSettlePollMs);
  }
  AppLogger::warn(QStringLiteral("disconnect settle timed out — connecting anyway"));
}

QCoro::Task<void> VpnReconnection::reconnect() {
  QPointer<VpnSessionController> c = controller_;
  if (!c) co_return;
  // The flag covers the whole stop, settle and connect sequence. An exception is held back until
  // the flag is cleared and then thrown on; otherwise a failed reconnect would leave plan checks
  // switched off.
  c->setReconnecting(true);
  std::exception_ptr error;
  try {
    co_await c->bridge().stop();
    if (c) co_await settle(c->bridge(), clock());
    if (c) co_await c->connectGuarded();
  } catch (...) {
    error = std::current_exception();
  }
  if (c) c->setReconnecting(false);
  if (error) std::rethrow_exception(error);
}

QCoro::Task<void> VpnReconnection::reconnectIfActive() {
  if (!active()) co_return;
  co_await reconnect();
}

// ---- automatic disconnect ----------------------------------------------------------------------

std::shared_ptr<const Subscription> VpnReconnection::currentSubscription() const {
  if (context_.subscription) return context_.subscription();
  return context_.users ? context_.users->subscription() : nullptr;
}

bool VpnReconnection::hasUserService() const {
  return context_.users || (context_.subscription && context_.refreshSubscription);
}

void VpnReconnection::onSubscription() {
  if (!hasUserService() || !controller_) return;
  std::shared_ptr<const Subscription> value = currentSubscription();
  if (!value || controller_->status() != VpnStatus::connected || autoDisconnectBusy_) return;
  if (!expired(*value, clock().nowMs()) && !depleted(*value)) return;
  // Data still arriving outweighs the record, so the session is kept and the question waits for
  // the next subscription change.
  if (controller_->receiving()) {
    AppLogger::info(QStringLiteral("subscribe expired/depleted but rx active — deferring kill"));
    return;
  }
  // Set before the task starts, so a subscription change signalled during the refresh does not
  // begin a second confirmation.
  autoDisconnectBusy_ = true;
  detachTask(confirmAutoDisconnect(std::move(value)), QStringLiteral("auto disconnect"));
}

QCoro::Task<void> VpnReconnection::confirmAutoDisconnect(std::shared_ptr<const Subscription> seen) {
  QPointer<VpnReconnection> self(this);
  std::exception_ptr error;
  try {
    // The loop runs once; it exists so that each break reaches the shared clearing of the busy
    // flag below.
    do {
      if (!hasUserService()) break;
      if (context_.refreshSubscription) co_await context_.refreshSubscription();
      else co_await context_.users->refreshSubscription();
      if (!self || !controller_) co_return;
      // Only the record this refresh loaded decides: a user who just renewed stays connected.
      std::shared_ptr<const Subscription> now = currentSubscription();
      if (!now) break;
      // Compares the pointers, not the contents: the same object after the refresh means no new
      // record was loaded, even if the refresh raised no error.
      if (now == seen) {
        AppLogger::info(QStringLiteral("subscribe kill unconfirmed (refresh failed) — deferring"));
        break;
      }
      // The session may have ended or begun reconnecting while the refresh was under way. When a
      // record is both expired and depleted, the expiry is tested first and decides the message.
      if (controller_->status() != VpnStatus::connected) break;
      if (expired(*now, clock().nowMs())) {
        AppLogger::info(QStringLiteral("subscribe expired (confirmed) while connected → disconnecting"));
        co_await controller_->disconnect();
        UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("vpn.auto_disconnect.expired")));
      } else if (depleted(*now)) {
        AppLogger::info(QStringLiteral("traffic depleted (confirmed) while connected → disconnecting"));
        co_await controller_->disconnect();
        UiHost::instance().toast(AppToastType::warning,
                                 TextLookup::text(QStringLiteral("vpn.auto_disconnect.depleted")));
      }
    } while (false);
  } catch (...) {
    error = std::current_exception();
  }
  if (self) autoDisconnectBusy_ = false;
  if (error) std::rethrow_exception(error);
}

// ---- stack changes -----------------------------------------------------------------------------

void VpnReconnection::onStack(NetworkStack value) {
  if (!controller_ || !context_.prober) return;
  const std::optional<NetworkStack> remembered = lastStack_;
  const NetworkStack current = context_.prober->stack();
  lastStack_ = current;
  // Only a gained family calls for a new node list: going from IPv4 alone to both families
  // refreshes it, going back does not. The first report has nothing to compare with and refreshes
  // nothing.
  if (remembered && current != NetworkStack::unknown &&
      ((hasV6(current) && !hasV6(*remembered)) || (hasV4(current) && !hasV4(*remembered))) && context_.nodes) {
    auto refresh = [](QPointer<VpnNodeSource> nodes) -> QCoro::Task<void> {
      if (!nodes) co_return;
      try {
        co_await nodes->refresh();
      } catch (...) {
        // A failed list refresh after a gained family changes nothing.
      }
    };
    detachTask(refresh(context_.nodes), QStringLiteral("node refresh after stack change"));
  }
  if (active()) {
    // Cancelling stops a timer that is still pending, and the generation number discards a
    // confirmation that is already waiting for its probe. Together they leave only the latest
    // change in force.
    const quint64 generation = ++stackGeneration_;
    stackDebounce_.cancel();
    QPointer<VpnReconnection> self(this);
    stackDebounce_ = clock().schedule(kStackDebounceMs, this, [self, generation, value] {
      if (self) detachTask(self->confirmStack(generation, value), QStringLiteral("stack confirm"));
    });
    return;
  }
  ipStackReset();
  planCheck();
}

QCoro::Task<void> VpnReconnection::confirmStack(quint64 generation, NetworkStack value) {
  QPointer<VpnReconnection> self(this);
  const NetworkStack probed = co_await context_.prober->probe();
  // The new probe has to agree with the reported value. If IPv6 vanished briefly and is back by
  // now, the values differ and the session is left alone.
  if (!self || generation != stackGeneration_ || probed != value) co_return;
  ipStackReset();
  planCheck();
}

void VpnReconnection::ipStackReset() {
  if (!context_.prober || !context_.settings) return;
  const NetworkStack stack = context_.prober->stack();
  // Being offline says nothing about which families the network offers, so the user's preference
  // is kept until something is reachable.
  if (!context_.prober->anyReachable() || stack == NetworkStack::unknown) return;
  const VpnIpStack preference = context_.settings->ipStack();
  if ((preference == VpnIpStack::v6 && !hasV6(stack)) || (preference == VpnIpStack::v4 && !hasV4(stack)))
    detachTask(context_.settings->setIpStack(VpnIpStack::auto_), QStringLiteral("ip stack reset"));
}

void VpnReconnection::planCheck() {
  if (!controller_ || controller_->reconnecting() || !active() || !context_.nodes) return;
  const std::optional<ServerNode> node = context_.nodes->selectedNode();
  if (!node) return;
  // A session without a recorded plan takes the present one as its baseline and is not
  // reconnected. Setting a missing start time also opens the quiet period for the checks that
  // follow.
  if (!controller_->currentPlan()) {
    controller_->setCurrentPlan(VpnSessionController::stackPlanFor(*node, context_.settings, context_.prober));
    if (!controller_->attemptStartedAt()) controller_->setAttemptStartedAt(clock().nowMs());
    return;
  }
  if (quietAfterAttempt()) return;
  const NetworkStack stack = context_.prober ? context_.prober->stack() : NetworkStack::unknown;
  const bool unreachable = stack != NetworkStack::unknown && !reachable(*node, stack);
  // An equal plan is not enough: a node that can no longer be reached goes on to the delayed check
  // even if its plan is unchanged.
  if (VpnSessionController::stackPlanFor(*node, context_.settings, context_.prober) == *controller_->currentPlan() &&
      !unreachable)
    return;
  // Restarting the timer folds a burst of changes into one check, which runs after the last of
  // them.
  planCheckTimer_.cancel();
  planCheckTimer_ = clock().schedule(kPlanCheckDelayMs, this, [this] { planCheckFired(); });
}

// Repeats the conditions with fresh values because everything may have changed during the delay.
// Reachability comes before the plan, since a new plan for an unreachable node would not bring the
// tunnel back. A missing plan counts as a changed one.
void VpnReconnection::planCheckFired() {
  if (!controller_ || controller_->reconnecting() || !active() || quietAfterAttempt() || !context_.nodes) return;
  const std::optional<ServerNode> node = context_.nodes->selectedNode();
  if (!node) return;
  const NetworkStack stack = context_.prober ? context_.prober->stack() : NetworkStack::unknown;
  if (stack != NetworkStack::unknown && !reachable(*node, stack)) {
    nodeSwitch(*node, stack);
    return;
  }
  const auto plan = controller_->currentPlan();
  if (!plan || *plan != VpnSessionController::stackPlanFor(*node, context_.settings, context_.prober)) {
    AppLogger::info(QStringLiteral("stack changed → reconnecting tunnel"));
    detachTask(reconnect(), QStringLiteral("stack reconnect"));
  }
}

void VpnReconnection::nodeSwitch(const ServerNode& current, NetworkStack stack) {
  const QString id = QString::number(current.id);
  if (controller_->receiving()) {
    AppLogger::info(QStringLiteral("node ") + id + QStringLiteral(" probe-unreachable but rx active in last 30s — keeping session"));
    return;
  }
  // Takes the first suitable node in list order. nodes() returns a list by value that lives as
  // long as the loop, so candidate stays valid for the toast even if select() changes the source's
  // list.
  for (const ServerNode& candidate : context_.nodes->nodes()) {
    if (candidate.id == current.id || !candidate.isSealed() || !reachable(candidate, stack)) continue;
    AppLogger::info(QStringLiteral("node ") + id + QStringLiteral(" unreachable after stack change → switching to ") +
                    QString::number(candidate.id));
    // The selection has to come before the reconnect, because the connect flow reads the selected
    // node when it prepares the request.
    context_.nodes->select(candidate);
    detachTask(reconnect(), QStringLiteral("node switch reconnect"));
    UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("vpn.stack_switch.fallback"),
                                                                     {{QStringLiteral("name"), candidate.name}}));
    return;
  }
  AppLogger::info(QStringLiteral("node ") + id + QStringLiteral(" unreachable, no fallback → keeping session, notifying"));
  UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("vpn.stack_switch.unreachable")));
}

// ---- optimized-node failover -------------------------------------------------------------------

void VpnReconnection::optimizedNodeFailover() {
  if (!context_.nodes) return;
  const std::optional<ServerNode> failed = context_.nodes->selectedNode();
  if (!failed || !failed->sourceNodeId) return;
  // The failed node is reported before the copies are merged again, and the list is read after
  // both, so the search below works on the updated list.
  if (context_.optimizedNodeFailed) context_.optimizedNodeFailed(*failed);
  context_.nodes->reinjectOptimized();
  const QString country = ServerNode::countryCode(*failed);
  const QList<ServerNode> all = context_.nodes->nodes();
  for (const ServerNode& node : all) {
    // Another optimized copy in the same country is preferred and reconnected to at once, without
    // a message.
    if (node.sourceNodeId && node.isSealed() && ServerNode::countryCode(node) == country) {
      context_.nodes->select(node);
      detachTask(reconnect(), QStringLiteral("optimized failover reconnect"));
      return;
    }
  }
  // Failing that, an ordinary node of the same country is only selected; no reconnect starts here,
  // and the toast appears whether or not one was found.
  for (const ServerNode& node : all) {
    if (!node.sourceNodeId && node.isSealed() && ServerNode::countryCode(node) == country) {
      context_.nodes->select(node);
      break;
    }
  }
  UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("vpn.optimized_node_failed")));
}

}  // namespace vosk
