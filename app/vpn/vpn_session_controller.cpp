/*
 * Keeps the state of one VPN connection in step between the connect flow, the bridge that runs the
 * tunnel and the hooks that react to what happens. A connect takes a new attempt number, lets the
 * hooks prepare a request while preparing_ is set and hands that request to the bridge, whose
 * signals then drive the state through onStatus, onTraffic, onTamper and onFailure. attempt_ ties
 * the coroutines together: connect and disconnect both raise it, so a connect that resumes from a
 * wait with an older number stops without touching newer state. The bridge's signals arrive only
 * between start() and shutdown(), and the modes are loaded from storage by start().
 */
#include "app/vpn/vpn_session_controller.h"

#include <QGuiApplication>
#include <QPointer>

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_ports.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/background_ports.h"
#include "app/service/data/connection_reporter.h"
#include "app/service/models/server_node.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/vpn/vpn_bridge.h"
#include "app/vpn/vpn_connection_reports.h"
#include "app/vpn/vpn_session_hooks.h"
#include "app/vpn/vpn_settings.h"
#include "app/vpn/vpn_start_request.h"

namespace vosk {
namespace {
constexpr qint64 kTickMs = 1'000;
constexpr qint64 kErrorDisplayMs = 800;
// Eight days, or 691,200,000 ms: a stored start time of this age or older is discarded instead of
// restored.
constexpr qint64 kConnectedAtMaxAgeMs = 8LL * 24 * 60 * 60 * 1000;
constexpr qint64 kReceivingWindowMs = 30'000;
}  // namespace

// Exposes one operation of the controller to callers that should not see the rest. The controller
// owns the port, so a reference from disconnectPort() is valid only while the controller lives.
class VpnSessionController::DisconnectPort final : public VpnDisconnectPort {
 public:
  explicit DisconnectPort(VpnSessionController& controller) : controller_(controller) {}
  QCoro::Task<void> disconnectIfActive() override { return controller_.disconnectWhenActive(); }

 private:
  VpnSessionController& controller_;
};

// The same kind of adapter for a server switch. A status of disconnecting does not count as
// connected or connecting here.
class VpnSessionController::SwitchPort final : public VpnSwitchPort {
 public:
  explicit SwitchPort(VpnSessionController& controller) : controller_(controller) {}
  bool isConnectedOrConnecting() const override {
    return controller_.status() == VpnStatus::connected || controller_.status() == VpnStatus::connecting;
  }
  QCoro::Task<void> disconnect() override { return controller_.disconnect(); }
  QCoro::Task<void> connectGuarded() override { return controller_.connectGuarded(); }

 private:
  VpnSessionController& controller_;
};

// deps_ is declared first in the class and so is initialized first, which clock_ and hooks_ rely
// on when they read from it. The ports merely store the reference, so passing *this during
// construction is enough for them.
VpnSessionController::VpnSessionController(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      clock_(deps_.clock ? *deps_.clock : Clock::instance()),
      disconnectPort_(std::make_unique<DisconnectPort>(*this)),
      switchPort_(std::make_unique<SwitchPort>(*this)),
      hooks_(deps_.hooks ? deps_.hooks : std::make_shared<VpnSessionHooks>()) {}

VpnSessionController::~VpnSessionController() { ticker_.cancel(); }

void VpnSessionController::setHooks(std::shared_ptr<VpnSessionHooks> hooks) {
  // A null argument becomes the base hooks, which keeps hooks_ non-null; the calls through it
  // elsewhere do not check.
  hooks_ = hooks ? std::move(hooks) : std::make_shared<VpnSessionHooks>();
}

bool VpnSessionController::receiving() const {
  if (!lastRxAt_) return false;
  const qint64 age = clock_.nowMs() - *lastRxAt_;
  // The window is half open: an age of 29,999 ms counts, 30,000 ms does not. A negative age, after
  // the clock was set back, proves nothing and counts as not receiving.
  return age >= 0 && age < kReceivingWindowMs;
}

void VpnSessionController::useTunnelModeForThisRun(TunnelMode mode) {
  if (mode == tunnelMode_) return;
  tunnelMode_ = mode;
  emit tunnelModeChanged();
}

// Works without either helper: no prober means an unknown network stack, no settings means the
// automatic preference.
StackPlan VpnSessionController::stackPlanFor(const ServerNode& node, const VpnSettings* settings,
                                             const NetworkStackProber* prober) {
  const NetworkStack stack = prober ? prober->stack() : NetworkStack::unknown;
  return StackPlan::plan(settings ? settings->ipStack() : VpnIpStack::auto_, hasV4(stack), hasV6(stack), node.ipv6);
}

VpnBridge& VpnSessionController::bridge() {
  if (!bridge_) {
    VpnBridge::Dependencies deps;
    deps.messenger = deps_.messenger;
    deps.clock = &clock_;
    deps.probeNetwork = deps_.probeNetwork;
    bridge_ = std::make_unique<VpnBridge>(std::move(deps));
  }
  return *bridge_;
}

void VpnSessionController::start() {
  routingMode_ = VpnSettings::routingModeFromStored(deps_.storage->readString(QString::fromLatin1(kRoutingModeKey)));
  tunnelMode_ = VpnSettings::tunnelModeFromStored(deps_.storage->readString(QString::fromLatin1(kTunnelModeKey)));
  // Both signals go out even when the stored value equals the default, so listeners read the
  // loaded modes once in any case.
  emit routingModeChanged();
  emit tunnelModeChanged();

  VpnBridge& b = bridge();
  subscriptions_ << QObject::connect(&b, &VpnBridge::statusStream, this, &VpnSessionController::onStatus);
  subscriptions_ << QObject::connect(&b, &VpnBridge::trafficStream, this, &VpnSessionController::onTraffic);
  subscriptions_ << QObject::connect(&b, &VpnBridge::tamperStream, this, &VpnSessionController::onTamper);
  // Direct: a failure is answered before the error state of the same attempt arrives.
  subscriptions_ << QObject::connect(&b, &VpnBridge::failureStream, this, &VpnSessionController::onFailure,
                                     Qt::DirectConnection);
  if (deps_.settings) {
    subscriptions_ << QObject::connect(deps_.settings, &VpnSettings::ipStackChanged, this,
                                       [this] { hooks_->planCheck(); });
  }
}

// The signal connections go first, so a status the bridge emits while it is being disposed of no
// longer reaches onStatus and is not reported as a drop.
void VpnSessionController::shutdown() {
  for (const auto& c : subscriptions_) QObject::disconnect(c);
  subscriptions_.clear();
  ticker_.cancel();
  if (bridge_) {
    // release() leaves bridge_ empty, which the checks in onStatus and the reports read as "no
    // bridge". deleteLater() only queues the deletion, so the dispose() call below it still begins
    // on an existing object.
    auto* bridge = bridge_.release();
    bridge->deleteLater();
    detachTask(bridge->dispose(), QStringLiteral("vpn bridge dispose"));
  }
}

// Like the setters below it, stores the value before emitting, so a slot that reads the property
// sees the new one, and stays silent when nothing changed.
void VpnSessionController::setStatus(VpnStatus status) {
  if (status == status_) return;
  status_ = status;
  emit statusChanged();
}

void VpnSessionController::setConnectedAt(std::optional<qint64> at) {
  if (at == connectedAt_) return;
  connectedAt_ = at;
  emit connectedAtChanged();
}

void VpnSessionController::setConnectedSeconds(int seconds) {
  if (seconds == connectedSeconds_) return;
  connectedSeconds_ = seconds;
  emit connectedSecondsChanged();
}

void VpnSessionController::setTampered(bool tampered) {
  if (tampered == tampered_) return;
  tampered_ = tampered;
  emit tamperedChanged();
}

void VpnSessionController::setActiveMixedPort(std::optional<int> port) {
  if (port == activeMixedPort_) return;
  activeMixedPort_ = port;
  emit activeMixedPortChanged();
}

// The injected test takes precedence. Otherwise a window that is visible but without focus still
// counts as foreground, while a hidden or suspended application does not.
bool VpnSessionController::foreground() const {
  if (deps_.isForeground) return deps_.isForeground();
  const auto state = QGuiApplication::applicationState();
  return state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
}

void VpnSessionController::reportWithLastError(const QString& result, std::optional<QString> kind) {
  QPointer<VpnSessionController> self(this);
  // Everything the coroutine needs comes in as a by-value parameter: parameters are copied into
  // its frame, whereas captures would live in the lambda object, which is gone once this function
  // returns.
  auto send = [](QPointer<VpnSessionController> self, QString result, std::optional<QString> kind) -> QCoro::Task<void> {
    if (!self) co_return;
    std::optional<QString> reason;
    if (self->bridge_) reason = co_await self->bridge_->lastError();
    // The controller may have been destroyed during the wait for the bridge's last error, hence
    // the second test of self.
    if (self) self->reportResult(result, reason, kind);
  };
  detachTask(send(self, result, std::move(kind)), QStringLiteral("vpn report"));
}

namespace {

// Swallows every exception because it runs detached, with no caller to receive one. The report is
// taken by value so that it lives in the coroutine's frame.
QCoro::Task<void> sendConnectionReport(ConnectionReporter* reporter, ConnectionReporter::Report values) {
  try {
    co_await reporter->report(std::move(values));
  } catch (...) {
    // A lost report is not worth a log line: the next attempt reports again.
  }
}

QCoro::Task<QString> reportableCoreLogs(QPointer<VpnBridge> bridge) {
  if (!bridge) co_return QString();
  std::optional<QString> logs = co_await bridge->recentLogs();
  co_return VpnConnectionReports::coreLogsForReport(logs);
}

}  // namespace

void VpnSessionController::reportConnection(const QString& result, const std::optional<QString>& reason) {
  auto* reporter = ServiceRegistry::instance().find<ConnectionReporter>();
  if (!reporter) return;
  const std::optional<qint64> serverId = hooks_->selectedNodeId();
  // Only "connected" needs a node; a failed attempt is still reported without a server id.
  if (result == QLatin1String("connected") && !serverId) return;
  VpnConnectionReports::Context context;
  context.serverId = serverId;
  context.routing = routingMode_;
  context.tunnel = tunnelMode_;
  if (deps_.settings) context.region = deps_.settings->region();
  context.plan = currentPlan_;
  detachTask(sendConnectionReport(reporter, VpnConnectionReports::connectionReport(context, result, reason)),
             QStringLiteral("vpn connection report"));
}

// The connection report goes out first and does not depend on the diagnostics service being
// registered.
void VpnSessionController::reportResult(const QString& result, std::optional<QString> reason,
                                        std::optional<QString> kind) {
  reportConnection(result, reason);
  auto* diagnostics = ServiceRegistry::instance().find<DiagnosticsService>();
  if (!diagnostics) return;
  // For the diagnostics an empty reason is the same as none; the connection report above has
  // already received it as given.
  if (reason && reason->isEmpty()) reason.reset();
  VpnConnectionReports::Context context;
  context.serverId = hooks_->selectedNodeId();
  context.tunnel = tunnelMode_;
  context.attemptStartedAt = attemptStartedAt_;
  context.nowMs = clock_.nowMs();
  // Uses bridge_ directly rather than bridge(), so reporting a failure does not create a bridge.
  // The log reader keeps a QPointer because it may run after the bridge is gone, and then yields
  // an empty string.
  QPointer<VpnBridge> bridge(bridge_.get());
  DiagnosticsService::CoreLogs logs = [bridge] { return reportableCoreLogs(bridge); };
  detachTask(diagnostics->reportFailure(std::move(logs), VpnConnectionReports::failureExtras(context), result,
                                        std::move(reason), std::move(kind)),
             QStringLiteral("failure log report"));
}

std::function<QCoro::Task<QString>()> VpnSessionController::coreLogReader() {
  // Unlike reportResult, this creates the bridge if there is none yet, so the reader follows the
  // bridge later attempts will use.
  QPointer<VpnBridge> bridge(&this->bridge());
  return [bridge] { return reportableCoreLogs(bridge); };
}

void VpnSessionController::reportTunFailure(const TunFailure& failure) {
  const QString kind = enumValueName(failure.kind);
  if (failure.message && !failure.message->isEmpty()) {
    reportResult(QStringLiteral("tun_failure"), failure.message, kind);
    return;
  }
  reportWithLastError(QStringLiteral("tun_failure"), kind);
}

void VpnSessionController::onStatus(VpnStatus next) {
  // While a new attempt is being prepared the bridge has not been asked yet: an end it reports
  // now is the tail of the previous attempt (its error display), not this attempt's failure.
  if (preparing_ && (next == VpnStatus::error || next == VpnStatus::disconnected)) return;
  // Has to be read before setStatus overwrites it; the checks below judge the transition, not just
  // the new status.
  const VpnStatus prev = status_;
  setStatus(next);
  // connect() has already set the status to connecting, so the bridge's own "connecting" for that
  // attempt does not move the start time. This line serves attempts the bridge begins by itself.
  if (next == VpnStatus::connecting && prev != VpnStatus::connecting) attemptStartedAt_ = clock_.nowMs();

  const bool ended = next == VpnStatus::error || next == VpnStatus::disconnected;
  // While the bridge reconnects on its own, an ended status is an intermediate step, neither a
  // failed attempt nor a drop.
  const bool automatic = bridge_ && bridge_->isAutoReconnecting();
  // A failed attempt.
  if (prev == VpnStatus::connecting && ended && !reconnecting_ && !userDisconnect_ && !automatic) {
    if (tunFailureHandled_) {
      // onFailure has already had this failure answered, so the flag is used up here and neither
      // the failover nor a second report follows.
      tunFailureHandled_ = false;
    } else {
      hooks_->optimizedNodeFailover();
      reportWithLastError(QStringLiteral("status_drop"));
    }
  }
  // A dropped connection.
  if (wasConnected_ && ended && !reconnecting_ && !userDisconnect_ && !tunFailureHandled_ && !automatic) {
    // The local notification of a backgrounded window shows nothing on this platform.
    if (foreground())
      UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("notify.vpn.dropped.body")));
    reportWithLastError(QStringLiteral("session_drop"));
  }

  if (next == VpnStatus::connected) {
    // The flag survives a disconnecting status, which neither branch matches. So connected,
    // disconnecting, disconnected still counts as a drop when the user did not ask for it,
    // although prev is no longer connected by then.
    wasConnected_ = true;
    tunFailureHandled_ = false;
  } else if (next == VpnStatus::connecting || ended) {
    wasConnected_ = false;
  }
  // Cleared only after both checks above have read it, and only at an end, so it also covers the
  // disconnecting status before that end.
  if (ended) userDisconnect_ = false;

  if (next == VpnStatus::disconnected) {
    resetDisconnected(prev);
    return;
  }
  // A repeated connected status must not enter again, as that would send another report and start
  // another firewall probe.
  if (next != VpnStatus::connected || prev == VpnStatus::connected) return;
  enterConnected();
}

// Takes the previous status because status_ has already changed. The stored start time is removed
// only on a real transition: a first "disconnected" after launch leaves it for enterConnected to
// judge.
void VpnSessionController::resetDisconnected(VpnStatus prev) {
  ticker_.cancel();
  setConnectedAt(std::nullopt);
  setConnectedSeconds(0);
  if (prev != VpnStatus::disconnected)
    detachTask(deps_.storage->remove(QString::fromLatin1(kConnectedAtKey)), QStringLiteral("vpn.connected_at remove"));
  currentPlan_.reset();
  setTampered(false);
  lastRxAt_.reset();
  // The next connection may count from zero; compared with the old total, its first bytes would
  // not look like growth.
  lastDownBytes_ = 0;
}

// Makes the same cleanup as a disconnected status from the bridge, but without passing through the
// failure and drop checks of onStatus.
void VpnSessionController::settleDisconnected() {
  const VpnStatus prev = status_;
  setStatus(VpnStatus::disconnected);
  userDisconnect_ = false;
  wasConnected_ = false;
  resetDisconnected(prev);
}

void VpnSessionController::enterConnected() {
  const QString key = QString::fromLatin1(kConnectedAtKey);
  const qint64 now = clock_.nowMs();
  // connect() removes the stored time before it starts the bridge, so a value found here belongs
  // to a connection that went on: across a restart of the application, or through a reconnect by
  // the bridge with no disconnected status in between.
  std::optional<qint64> restored;
  if (auto stored = deps_.storage->read(key, LocalStorage::Type::Int); stored && stored->is_number()) {
    const qint64 at = stored->get<qint64>();
    // A start time stored three hours ago is restored, and the display begins at 10,800 seconds.
    // One that lies in the future or is too old is removed below, and the connection counts from
    // now.
    if (at > 0 && at <= now && now - at < kConnectedAtMaxAgeMs) {
      restored = at;
    } else if (at > now || now - at >= kConnectedAtMaxAgeMs) {
      detachTask(deps_.storage->remove(key), QStringLiteral("vpn.connected_at remove"));
    }
  }
  if (restored) {
    // A connection that outlived the application: it is mirrored, not started by this run.
    setConnectedAt(restored);
    // No connect() of this run has filled in the plan, so it comes from the selected node. This
    // happens before the report below, which includes the plan.
    if (!currentPlan_) {
      currentPlan_ = hooks_->selectedNodePlan();
      attemptStartedAt_ = now;
    }
  } else {
    setConnectedAt(now);
    detachTask(deps_.storage->write(key, now), QStringLiteral("vpn.connected_at write"));
  }
  // An error or connecting status does not stop the ticker, so one from before may still be
  // pending; without the cancel, two chains of ticks could run.
  ticker_.cancel();
  updateConnectedSeconds();
  scheduleTick();
  reportConnection(QStringLiteral("connected"));
  hooks_->startFirewallProbe();
}

void VpnSessionController::updateConnectedSeconds() {
  if (!connectedAt_) return;
  // Derived from the start time rather than by counting ticks, so late ticks add no drift: 90,500
  // ms gives 90. A clock set back before the start gives 0, not a negative number.
  setConnectedSeconds(static_cast<int>(std::max<qint64>(0, clock_.nowMs() - *connectedAt_) / 1000));
}

// Each tick schedules the next one, and the chain ends by itself once connectedAt_ is empty.
void VpnSessionController::scheduleTick() {
  ticker_ = clock_.schedule(kTickMs, this, [this] {
    if (!connectedAt_) return;
    updateConnectedSeconds();
    scheduleTick();
  });
}

void VpnSessionController::onTraffic(TrafficStats sample) {
  if (!(sample == traffic_)) {
    traffic_ = sample;
    emit trafficChanged();
  }
  // Either sign is enough: after a total of 5,000, a sample of 5,200 with zero speed counts, while
  // a second 5,200 with zero speed does not. This stands outside the change check above because an
  // identical sample with a positive speed is still proof of reception.
  if (sample.downSpeed > 0 || sample.down > lastDownBytes_) lastRxAt_ = clock_.nowMs();
  lastDownBytes_ = sample.down;
}

void VpnSessionController::onTamper(bool tampered) {
  // A backgrounded window would get a local notification, which shows nothing on this platform;
  // the visible warning is the bridge's toast.
  setTampered(tampered);
}

void VpnSessionController::onFailure(const TunFailure& failure) {
  // A disconnect or a newer connect since the start ended that attempt: its failure is no
  // longer anybody's to answer.
  if (startedAttempt_ != attempt_) return;
  // With attempt 4 started, a disconnect raises attempt_ to 5 and a late failure of 4 stops above.
  // The flag is set only if the hooks answered; otherwise onStatus treats the following error as
  // an ordinary failed attempt.
  if (hooks_->answerTunFailure(failure)) tunFailureHandled_ = true;
}

QCoro::Task<void> VpnSessionController::setTunnelMode(TunnelMode mode) {
  if (mode == tunnelMode_) co_return;
  tunnelMode_ = mode;
  emit tunnelModeChanged();
  // The reconnect is requested after the member has changed, so it can read the new mode, and
  // before the write, so it does not wait for storage.
  if (status_ == VpnStatus::connected || status_ == VpnStatus::connecting) hooks_->reconnectForModeChange();
  co_await deps_.storage->write(QString::fromLatin1(kTunnelModeKey), VpnSettings::storedTunnelMode(mode));
}

QCoro::Task<void> VpnSessionController::setRoutingMode(RoutingMode mode) {
  if (mode == routingMode_) co_return;
  routingMode_ = mode;
  emit routingModeChanged();
  if (status_ == VpnStatus::connected || status_ == VpnStatus::connecting) hooks_->reconnectForModeChange();
  co_await deps_.storage->write(QString::fromLatin1(kRoutingModeKey), VpnSettings::storedRoutingMode(mode));
}

QCoro::Task<void> VpnSessionController::toggle() {
  switch (status_) {
    case VpnStatus::connected:
      co_await disconnect();
      break;
    case VpnStatus::connecting:
    case VpnStatus::disconnecting:
      break;
    case VpnStatus::disconnected:
    case VpnStatus::error:
      co_await connectGuarded();
      break;
  }
}

QCoro::Task<void> VpnSessionController::connectGuarded() {
  QPointer<VpnSessionController> self(this);
  // co_await is not allowed inside a catch block, so the exception is kept here and handled after
  // it, where the error display can be awaited.
  std::exception_ptr error;
  try {
    co_await connect();
  } catch (...) {
    error = std::current_exception();
  }
  if (!error || !self) co_return;
  AppLogger::error(QStringLiteral("connect failed"), error);
  reportResult(QStringLiteral("exception"), AppLogger::describe(error));
  UiHost::instance().toast(AppToastType::error, TextLookup::text(QStringLiteral("error.internal")));
  co_await showErrorThenDisconnected();
}

QCoro::Task<void> VpnSessionController::showErrorThenDisconnected() {
  QPointer<VpnSessionController> self(this);
  // Ends the preparation, so attemptLive() turns false and onStatus no longer ignores an end
  // reported by the bridge. attempt_ itself is not raised; a change during the display therefore
  // means a newer connect or a disconnect.
  preparing_ = false;
  const quint64 attempt = attempt_;
  setStatus(VpnStatus::error);
  co_await clock_.sleep(kErrorDisplayMs);
  // A connect pressed during the display owns the status now.
  if (self && attempt == attempt_ && status_ == VpnStatus::error) settleDisconnected();
}

QCoro::Task<void> VpnSessionController::connect() {
  QPointer<VpnSessionController> self(this);
  userDisconnect_ = false;
  tunFailureHandled_ = false;
  wasConnected_ = false;
  // From here on an older connect() still waiting in its preparation finds a different number and
  // returns.
  const quint64 attempt = ++attempt_;
  // Set before the status signal goes out, so an end the bridge reports from the previous attempt
  // is already filtered by onStatus.
  preparing_ = true;
  const VpnStatus prev = status_;
  setStatus(VpnStatus::connecting);
  if (prev != VpnStatus::connecting) attemptStartedAt_ = clock_.nowMs();
  // The local copy keeps the hooks alive while their coroutine is suspended, even if setHooks
  // replaces them or the controller is destroyed.
  auto hooks = hooks_;
  std::optional<VpnSessionHooks::PreparedConnect> prepared;
  try {
    prepared = co_await hooks->prepareConnect(*this);
  } catch (...) {
    // Only the current attempt may clear the flag; a newer connect has set it for itself.
    if (self && attempt == attempt_) preparing_ = false;
    throw;
  }
  if (!self || attempt != attempt_) co_return;  // ended by a disconnect or a newer connect
  if (!prepared || !prepared->request) {
    preparing_ = false;
    // If the status is no longer connecting, for instance because the error display is running,
    // that display finishes the change to disconnected.
    if (status_ == VpnStatus::connecting) settleDisconnected();  // the flow told the user
    co_return;
  }
  setActiveMixedPort(prepared->request->mixedPort);
  currentPlan_ = prepared->plan;
  // Restarted here so that the reported duration of the attempt leaves out the preparation.
  attemptStartedAt_ = clock_.nowMs();
  // Awaited, not detached: a leftover time would make enterConnected take the new connection for a
  // restored one. The wait is another point where a disconnect can come in, hence the repeated
  // check after it.
  co_await deps_.storage->remove(QString::fromLatin1(kConnectedAtKey));
  if (!self || attempt != attempt_) co_return;
  preparing_ = false;
  // Must precede start(): the failure signal is connected directly and may arrive during that
  // call, and onFailure would ignore it while the two numbers differ.
  startedAttempt_ = attempt;
  co_await bridge().start(prepared->request);
}

QCoro::Task<void> VpnSessionController::disconnect() {
  QPointer<VpnSessionController> self(this);
  // Set before the bridge is stopped, so the end it reports is not taken for a drop.
  userDisconnect_ = true;
  ++attempt_;
  const VpnBridge& b = bridge();
  // Preparing alone is not enough for the short way: a connect begun over a running connection is
  // also preparing, and that connection still has to be stopped through the bridge.
  if (preparing_ && (b.state() == VpnStatus::disconnected || b.state() == VpnStatus::error)) {
    // The attempt never reached the bridge: ending the preparation is the whole disconnect.
    preparing_ = false;
    settleDisconnected();
    hooks_->afterDisconnect();
    co_return;
  }
  preparing_ = false;
  co_await bridge().stop();
  // Runs once the stop has finished, and the short way above calls it too, so the hooks hear of
  // either kind of disconnect.
  if (self) hooks_->afterDisconnect();
}

VpnDisconnectPort& VpnSessionController::disconnectPort() { return *disconnectPort_; }
VpnSwitchPort& VpnSessionController::switchPort() { return *switchPort_; }

QCoro::Task<void> VpnSessionController::disconnectWhenActive() {
  if (status_ == VpnStatus::connected || status_ == VpnStatus::connecting) co_await disconnect();
}

QCoro::Task<void> VpnSessionController::disconnectIfActive() {
  auto* controller = ServiceRegistry::instance().find<VpnSessionController>();
  if (!controller) co_return;
  co_await controller->disconnectWhenActive();
}

bool VpnSessionController::isConnected() {
  auto* controller = ServiceRegistry::instance().find<VpnSessionController>();
  return controller && controller->status_ == VpnStatus::connected;
}

}  // namespace vosk
