/*
 * Turns the actions of the nodes tab into coroutines that call the app-wide services behind
 * checks, cooldowns and a confirmation. QML enters through the thin methods at the end, which find
 * the node by id where one is needed and detach the matching task. Pings and optimizer runs await
 * gate() first. The page may be destroyed while a task is suspended, so resumed code tests a
 * QPointer or uses only local copies before it goes on. Signals of the server list and the
 * configuration bundle come back through the constructor's connections as property changes.
 */
#include "app/nodes/nodes_page_controller.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/enum_names.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/node_speed_service.h"
#include "app/nodes/nodes_list_model.h"
#include "app/nodes/server_list_controller.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/shell/common/js_async.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_types.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace vosk {
namespace {

QString t(const char* key, const TextLookup::Params& params = {}) { return TextLookup::text(QString::fromLatin1(key), params); }

}  // namespace

// The later initializers read deps_, not the moved-from parameter; this works because deps_ is
// declared before them in the class. Services are copied into QPointers, which turn null when a
// service is destroyed, while the raw pointers inside deps_ do not.
NodesPageController::NodesPageController(Dependencies deps, QObject* parent)
    : PagedListController(parent),
      deps_(std::move(deps)),
      servers_(deps_.servers),
      ping_(deps_.ping),
      speed_(deps_.speed),
      optimizer_(deps_.optimizer),
      prober_(deps_.prober),
      bundle_(deps_.bundle),
      clock_(deps_.clock ? *deps_.clock : Clock::instance()) {
  if (deps_.storage) {
    autoSwitch_ = deps_.storage->readBool(QString::fromLatin1(kAutoSwitchKey), true);
    sortByLatency_ = deps_.storage->readBool(QString::fromLatin1(kSortKey), false);
  }
  // The model receives this controller while its constructor is still running: services and
  // preferences are set by now, the two baselines below are not.
  groups_ = new NodesListModel(this);
  // Baselines for the two handlers below, taken before connecting so that the first signal is
  // compared with the present state.
  lastNodeCount_ = nodeCount();
  lastHasLatency_ = hasLatency();
  if (servers_) {
    // The list can change without changing its size: 12 nodes replaced by 12 others emit nothing
    // here, while going from 12 to 13 emits once.
    connect(servers_, &ServerListController::nodesChanged, this, [this] {
      if (const int n = nodeCount(); n != lastNodeCount_) {
        lastNodeCount_ = n;
        emit nodeCountChanged();
      }
    });
    // Emits only when the measurements go from none to some or back, not for each new result.
    connect(servers_, &ServerListController::latencyChanged, this, [this] {
      if (const bool has = hasLatency(); has != lastHasLatency_) {
        lastHasLatency_ = has;
        emit hasLatencyChanged();
      }
    });
  }
  // The feature getters read the bundle afresh on each call, so passing the signal on is enough;
  // there is no cached flag to update.
  if (bundle_) connect(bundle_, &AppConfigBundleService::itemsChanged, this, &NodesPageController::featuresChanged);
}

NodesPageController::~NodesPageController() = default;

// These accessors need the complete service classes to turn a QPointer into a raw pointer, and the
// header only forward-declares them.
ServerListController* NodesPageController::servers() const { return servers_; }
NodePingService* NodesPageController::ping() const { return ping_; }
NodeSpeedService* NodesPageController::speed() const { return speed_; }
CdnOptimizer* NodesPageController::optimizer() const { return optimizer_; }
NetworkStackProber* NodesPageController::prober() const { return prober_; }

// Leaves deps.clock null, so the constructor falls back to Clock::instance(). Without a VPN
// session the three session callbacks stay empty, which vpnIdle() takes as idle and switchTo() as
// nothing to reconnect.
NodesPageController::Dependencies NodesPageController::fromRegistry(ServiceRegistry& registry,
                                                                    std::function<void(int)> changeTab,
                                                                    ConnectGateActions gateActions) {
  Dependencies deps;
  deps.servers = registry.find<ServerListController>();
  deps.ping = registry.find<NodePingService>();
  deps.speed = registry.find<NodeSpeedService>();
  deps.optimizer = registry.find<CdnOptimizer>();
  deps.prober = registry.find<NetworkStackProber>();
  deps.storage = registry.find<LocalStorage>();
  deps.bundle = registry.find<AppConfigBundleService>();
  deps.gate = registry.find<ConnectPreflightPort>();
  deps.gateActions = std::move(gateActions);
  deps.changeTab = std::move(changeTab);
  if (auto* vpn = registry.find<VpnSessionController>()) {
    // The callbacks share a QPointer because switchTo() keeps copies of them that may run after
    // the page, and possibly the session, is gone.
    QPointer<VpnSessionController> session(vpn);
    deps.vpnStatus = [session] { return session ? session->status() : VpnStatus::disconnected; };
    deps.vpnStatusNotifier = vpn;
    // A coroutine lambda reads its captures from the closure object, not from its own frame.
    // Whoever calls this must keep the std::function alive while the task may still read session;
    // switchTo() does so with a local copy.
    deps.disconnect = [session]() -> QCoro::Task<void> {
      if (!session) co_return;
      QCoro::Task<void> stop = session->disconnect();
      co_await std::move(stop);
    };
    deps.connectGuarded = [session]() -> QCoro::Task<void> {
      if (!session) co_return;
      QCoro::Task<void> start = session->connectGuarded();
      co_await std::move(start);
    };
  }
  return deps;
}

void NodesPageController::onOpen() { detachTask(refreshTask(), QStringLiteral("node list load")); }

// ---------------------------------------------------------------------------------------------
// Loading, preferences and view state

QCoro::Task<void> NodesPageController::refreshTask() {
  // The loader captures the service pointer instead of this, so its body does not depend on the
  // page. With no server list it ends normally, and runLoad() sees no failure.
  ServerListController* servers = servers_;
  return runLoad([servers]() -> QCoro::Task<void> {
    if (!servers) co_return;
    QCoro::Task<void> fetch = servers->refresh();
    co_await std::move(fetch);
  });
}

QCoro::Task<void> NodesPageController::setSortByLatency(bool on) {
  // The new value is announced before the write is awaited, so the view does not wait for storage.
  // Setting the value already held emits nothing but still writes it.
  if (sortByLatency_ != on) {
    sortByLatency_ = on;
    emit sortByLatencyChanged();
  }
  if (!deps_.storage) co_return;
  QCoro::Task<void> write = deps_.storage->write(QString::fromLatin1(kSortKey), on);
  co_await std::move(write);
}

QCoro::Task<void> NodesPageController::setAutoSwitch(bool on) {
  // Same order as setSortByLatency(): member and signal first, then the write, which is skipped
  // when there is no storage.
  if (autoSwitch_ != on) {
    autoSwitch_ = on;
    emit autoSwitchChanged();
  }
  if (!deps_.storage) co_return;
  QCoro::Task<void> write = deps_.storage->write(QString::fromLatin1(kAutoSwitchKey), on);
  co_await std::move(write);
}

// With "DE" open, toggling "DE" closes it and toggling "FR" replaces it, so at most one country is
// open.
void NodesPageController::toggleCountry(const QString& code) {
  setExpandedCountry(expandedCountry_ == code ? std::nullopt : std::optional<QString>(code));
}

void NodesPageController::setExpandedCountry(std::optional<QString> code) {
  // Stops needless signals. No value and an empty string count as different here, although
  // expandedCountryText() gives an empty string for both.
  if (code == expandedCountry_) return;
  expandedCountry_ = std::move(code);
  emit expandedCountryChanged();
}

int NodesPageController::nodeCount() const { return servers_ ? int(servers_->nodes().size()) : 0; }
bool NodesPageController::hasLatency() const { return servers_ && !servers_->latencies().isEmpty(); }

// On unless the bundle says otherwise: a missing bundle gives true, and true is also the fallback
// passed to flagOf().
bool NodesPageController::exportEnabled() const {
  return !bundle_ || bundle_->flagOf(QStringLiteral("app.feature.enable_node_export"), true);
}
bool NodesPageController::findBestEnabled() const {
  return !bundle_ || bundle_->flagOf(QStringLiteral("app.feature.enable_auto_select"), true);
}
// The reverse of the two flags above: it needs both the optimizer and the bundle, and its fallback
// is false.
bool NodesPageController::cdnOptimizeEnabled() const {
  return optimizer_ && bundle_ && bundle_->flagOf(QStringLiteral("app.feature.enable_cdn_optimize"), false);
}

bool NodesPageController::countryHasCdnNode(const QString& code) const {
  if (!servers_) return false;
  for (const ServerNode& n : servers_->nodes())
    if (n.cdnProvider && ServerNode::countryCode(n) == code) return true;
  return false;
}

// The caller's order decides: for DE, FR, JP with provider nodes only in FR and JP the result is
// FR.
std::optional<QString> NodesPageController::firstCdnCountry(const QList<QString>& codes) const {
  if (!cdnOptimizeEnabled()) return std::nullopt;
  for (const QString& code : codes)
    if (countryHasCdnNode(code)) return code;
  return std::nullopt;
}

// Returns a copy, so an action that suspends keeps its node even if the server list is replaced
// meanwhile. If an id occurs twice, the first node wins.
std::optional<ServerNode> NodesPageController::nodeById(qint64 id) const {
  if (!servers_) return std::nullopt;
  for (const ServerNode& n : servers_->nodes())
    if (n.id == id) return n;
  return std::nullopt;
}

// A session in the error state counts as idle, so probes may run after a failed connect;
// connecting does not count as idle.
bool NodesPageController::vpnIdle() const {
  if (!deps_.vpnStatus) return true;
  const VpnStatus s = deps_.vpnStatus();
  return s == VpnStatus::disconnected || s == VpnStatus::error;
}

void NodesPageController::info(const char* key, const TextLookup::Params& params) {
  UiHost::instance().toast(AppToastType::info, t(key, params));
}

// ---------------------------------------------------------------------------------------------
// Gate and throttles

QCoro::Task<bool> NodesPageController::gate() {
  // The VPN check comes first, so an active session gets a toast and the subscription checks are
  // not started.
  if (!vpnIdle()) {
    info("nodes.ping.blocked.connected");
    co_return true;
  }
  // With no gate port the action is allowed.
  if (!deps_.gate) co_return false;
  // After this await only a local is used, so the page may be gone by then. Callers must test
  // their own QPointer before they touch members.
  QCoro::Task<bool> checks = deps_.gate->subscriptionGate(deps_.gateActions);
  const bool blocked = co_await std::move(checks);
  co_return blocked;
}

bool NodesPageController::cooldownActive(std::optional<qint64> sinceMono, qint64 durationMs) {
  if (!sinceMono) return false;
  // Monotonic time keeps changes of the wall clock out of the calculation. For a duration of 30000
  // started at 100000 and a clock at 112500, 17500 ms remain and the toast says 17, as the
  // division drops the fraction. At exactly 130000 nothing remains and the action may run.
  const qint64 remaining = durationMs - (clock_.monotonicMs() - *sinceMono);
  if (remaining <= 0) return false;
  info("nodes.cooldown", {{QStringLiteral("seconds"), QString::number(remaining / 1000)}});
  return true;
}

void NodesPageController::renewPlan() { if (deps_.gateActions.renewSubscription) deps_.gateActions.renewSubscription(); }

// ---------------------------------------------------------------------------------------------
// Probes

QCoro::Task<void> NodesPageController::pingNode(ServerNode node) {
  // Taken before the first suspension; the gate may keep a dialog open longer than the page lives.
  QPointer<NodesPageController> self(this);
  QCoro::Task<bool> checks = gate();
  if (co_await std::move(checks) || !self) co_return;
  // The cooldown is kept per node id, so pinging one node does not hold up another.
  const auto last = lastNodePing_.constFind(node.id);
  if (cooldownActive(last == lastNodePing_.constEnd() ? std::nullopt : std::optional<qint64>(*last), kNodePingCooldownMs))
    co_return;
  // Stamped before the probe starts, with no suspension since the check: a second press during the
  // probe is throttled, and a failed probe uses up the cooldown too.
  lastNodePing_.insert(node.id, clock_.monotonicMs());
  if (!ping_) co_return;
  QCoro::Task<std::optional<int>> probe = ping_->pingOne(std::move(node));
  co_await std::move(probe);
}

QCoro::Task<void> NodesPageController::pingCountry(QString code) {
  QPointer<NodesPageController> self(this);
  QCoro::Task<bool> checks = gate();
  if (co_await std::move(checks) || !self) co_return;
  // One cooldown serves all countries: a group ping of DE also holds back one of FR for the next
  // 60 seconds.
  if (cooldownActive(lastGroupPing_, kGroupPingCooldownMs)) co_return;
  lastGroupPing_ = clock_.monotonicMs();
  // The nodes are copied, so changes of the server list do not disturb the running ping.
  QList<ServerNode> nodes;
  if (servers_)
    for (const ServerNode& n : servers_->nodes())
      if (ServerNode::countryCode(n) == code) nodes.append(n);
  // Clears a request left from an earlier run, which would otherwise stop this one at its first
  // cancel test.
  cancelRequested_ = false;
  setCancellingPing(false);
  setPingingCountry(code);
  // Holds an exception until the ping state is cleared, so the page does not stay marked as
  // pinging after a failure; the caller still receives it.
  std::exception_ptr failure;
  try {
    if (ping_) {
      // The cancel test reads this controller; once it is gone the ping stops at its next node.
      QCoro::Task<void> all = ping_->pingAll(nodes, NodePingService::kDefaultConcurrency,
                                                  [self] { return !self || self->isPingCancelled(); });
      co_await std::move(all);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    self->setPingingCountry(std::nullopt);
    self->setCancellingPing(false);
  }
  if (failure) std::rethrow_exception(failure);
}

// Does nothing unless a group ping is marked as running. cancelRequested_ is what the test given
// to pingAll() reads, while cancellingPing_ is the state shown to the view; pingingCountry_ stays
// set until pingAll() returns.
void NodesPageController::cancelPing() {
  if (!pingingCountry_) return;
  cancelRequested_ = true;
  setCancellingPing(true);
}

// Does not go through gate(): it checks only that the VPN is idle and that no other test is
// running, then asks for confirmation.
QCoro::Task<void> NodesPageController::speedTestNode(ServerNode node) {
  if (!vpnIdle()) {
    info("nodes.speedtest.blocked.connected");
    co_return;
  }
  if (!speed_) co_return;
  if (speed_->testing()) {
    info("nodes.speedtest.busy");
    co_return;
  }
  // The dialog can outlive the page, so the steps after it use this guarded pointer and locals,
  // not members.
  QPointer<NodeSpeedService> speed(speed_);
  ConfirmOptions options;
  options.title = t("nodes.speedtest");
  options.body = t("nodes.speedtest.confirm", {{QStringLiteral("mb"), QString::number(kSpeedTestMb)}});
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  if (!co_await std::move(dialog) || !speed) co_return;
  QCoro::Task<std::optional<NodeSpeedService::SpeedResult>> test = speed->testNode(std::move(node));
  co_await std::move(test);
}

// ---------------------------------------------------------------------------------------------
// Switching

QCoro::Task<void> NodesPageController::switchTo(ServerNode node) {
  ServerListController* servers = servers_;
  if (!servers) co_return;
  // Choosing the node already selected does nothing, whatever the VPN state.
  if (servers->selectedNode() && servers->selectedNode()->id == node.id) co_return;
  // The selection comes before the status checks: with the VPN off it is the whole job, and a
  // reconnect below starts with the new node already selected.
  servers->select(node);
  if (!deps_.vpnStatus) co_return;
  const VpnStatus before = deps_.vpnStatus();
  if (before != VpnStatus::connected && before != VpnStatus::connecting) co_return;

  // The steps below outlive the page when the route goes: they hold copies of what they call.
  const QString name = node.name;
  const auto status = deps_.vpnStatus;
  const auto changeTab = deps_.changeTab;
  const auto disconnect = deps_.disconnect;
  const auto connectGuarded = deps_.connectGuarded;
  // Refers to the clock itself, so the second pause does not have to read clock_ through a page
  // that may be gone.
  Clock& clock = clock_;
  info("nodes.switching", {{QStringLiteral("name"), name}});
  // The message gets 300 ms before the tab changes and the session stops; another 200 ms pass
  // between that stop and the new connect.
  QCoro::Task<void> pause = clock.sleep(kSwitchPauseMs);
  co_await std::move(pause);
  if (changeTab) changeTab(0);
  if (disconnect) {
    QCoro::Task<void> stop = disconnect();
    co_await std::move(stop);
  }
  QCoro::Task<void> settle = clock.sleep(kReconnectPauseMs);
  co_await std::move(settle);
  if (connectGuarded) {
    QCoro::Task<void> start = connectGuarded();
    co_await std::move(start);
  }
  // A failed connect has shown its own message: "switched" would contradict it.
  const VpnStatus after = status();
  // Connecting is accepted as well as connected. If the session has been destroyed, the callback
  // from fromRegistry() reports disconnected and no message appears.
  if (after == VpnStatus::connected || after == VpnStatus::connecting)
    UiHost::instance().toast(AppToastType::success, t("nodes.switched", {{QStringLiteral("name"), name}}));
}

// ---------------------------------------------------------------------------------------------
// Address optimizer

QCoro::Task<void> NodesPageController::optimizeCountry(QString code) {
  QPointer<NodesPageController> self(this);
  QCoro::Task<bool> checks = gate();
  if (co_await std::move(checks) || !self) co_return;
  // Read after the gate, since a service may have gone while a dialog was open.
  CdnOptimizer* optimizer = optimizer_;
  ServerListController* servers = servers_;
  if (!optimizer || !servers) co_return;
  // A stack the prober already knows is reused; only an unknown one costs a probe. Without a
  // prober it stays unknown and is passed on as such.
  NetworkStack stack = prober_ ? prober_->stack() : NetworkStack::unknown;
  if (stack == NetworkStack::unknown && prober_) {
    QCoro::Task<NetworkStack> probe = prober_->probe();
    stack = co_await std::move(probe);
  }
  AppLogger::debug(QStringLiteral("[nodes] optimize start: country=%1 localStack=%2").arg(code, enumValueName(stack)));
  // Holds the country's nodes that have no sourceNodeId. The provider is not checked here, so
  // nodes without one are handed over too.
  QList<ServerNode> sources;
  for (const ServerNode& n : servers->nodes())
    if (!n.sourceNodeId && ServerNode::countryCode(n) == code) sources.append(n);
  // The optimizer and the server list are app-wide: the run and its result outlive this page.
  QPointer<CdnOptimizer> cdn(optimizer);
  QPointer<ServerListController> list(servers);
  QCoro::Task<void> run = optimizer->optimize(code, sources, stack);
  co_await std::move(run);
  // The run's task returns nothing, so the outcome is read from the optimizer, provided it still
  // exists.
  if (!cdn) co_return;
  const OptimizePhase phase = cdn->progress().phase;
  AppLogger::debug(QStringLiteral("[nodes] optimize finished: phase=%1 country=%2").arg(CdnOptimizer::phaseName(phase), code));
  // Any phase other than done, or a server list that has gone, ends here with nothing injected.
  if (phase != OptimizePhase::done || !list) co_return;
  if (const auto set = cdn->entryFor(code)) {
    list->injectOptimized(*set);
    AppLogger::debug(QStringLiteral("[nodes] injected, all.length=%1").arg(list->nodes().size()));
  }
}

// Only passes the request on. A running optimizeCountry() still resumes when its task ends and
// decides by the phase.
void NodesPageController::cancelOptimize() {
  if (optimizer_) optimizer_->cancel();
}

// ---------------------------------------------------------------------------------------------
// State

void NodesPageController::setPingingCountry(std::optional<QString> code) {
  // Comparing first keeps the signal to real changes; pingCountry() calls these setters at the
  // start and end of a run whatever the state.
  if (code == pingingCountry_) return;
  pingingCountry_ = std::move(code);
  emit pingingCountryChanged();
}

void NodesPageController::setCancellingPing(bool on) {
  if (on == cancellingPing_) return;
  cancellingPing_ = on;
  emit cancellingPingChanged();
}

QObject* NodesPageController::groupsObject() const {
  // With C++ ownership the QML engine does not garbage-collect the model, which groups_ holds as a
  // raw pointer.
  QQmlEngine::setObjectOwnership(groups_, QQmlEngine::CppOwnership);
  return groups_;
}

QObject* NodesPageController::optimizerObject() const {
  if (!optimizer_) return nullptr;
  // The optimizer is shared by the whole app, so the QML engine must not delete it either.
  QQmlEngine::setObjectOwnership(optimizer_, QQmlEngine::CppOwnership);
  return optimizer_;
}

// ---------------------------------------------------------------------------------------------
// QML entry points

void NodesPageController::refresh(const QJSValue& onDone) {
  QPointer<NodesPageController> self(this);
  QJSValue done = onDone;
  // The values are passed as parameters, not captured: the lambda object is a temporary that dies
  // at the end of this statement, while parameters are copied into the coroutine's frame.
  detachTask([](QPointer<NodesPageController> self, QJSValue done) -> QCoro::Task<void> {
    if (self) {
      QCoro::Task<void> load = self->refreshTask();
      co_await std::move(load);
    }
    // Runs even if the page went away before or during the load, so the caller is still told that
    // the refresh is over.
    if (done.isCallable()) done.call();
  }(self, done), QStringLiteral("node list refresh"));
}

// The target value is fixed at the press, as the opposite of the current one.
void NodesPageController::toggleSort() { detachTask(setSortByLatency(!sortByLatency_), QStringLiteral("node sort")); }
void NodesPageController::setAutoSwitchFromView(bool on) { detachTask(setAutoSwitch(on), QStringLiteral("auto switch")); }

// An id no longer in the list is ignored without a message; the same holds for the speed test and
// the switch below.
void NodesPageController::pingNodeById(qint64 id) {
  if (const auto node = nodeById(id)) detachTask(pingNode(*node), QStringLiteral("node ping"));
}
void NodesPageController::pingGroup(const QString& code) { detachTask(pingCountry(code), QStringLiteral("group ping")); }
void NodesPageController::speedTestById(qint64 id) {
  if (const auto node = nodeById(id)) detachTask(speedTestNode(*node), QStringLiteral("node speed test"));
}
void NodesPageController::switchToId(qint64 id) {
  if (const auto node = nodeById(id)) detachTask(switchTo(*node), QStringLiteral("node switch"));
}
void NodesPageController::optimizeGroup(const QString& code) {
  detachTask(optimizeCountry(code), QStringLiteral("node optimize"));
}

}  // namespace vosk
