/*
 * Answers a failed tunnel start with a log line, toast, dialog or delayed retry, and checks a
 * fresh connection for working TCP. Start failures pass through answer(), which tries one changed
 * setting at a time before it leaves TUN for the system proxy. The probe path remembers its last
 * firewall repair, so a second failure soon after brings a dialog instead of another repair. The
 * retry and repair flags live as long as this object. After a wait the coroutines check only the
 * controller before using members here, so this object has to live as long as the controller.
 */
#include "app/vpn/tun_failure_recovery.h"

#include <QPointer>
#include <QRegularExpression>

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/text_lookup.h"
#include "app/vpn/command_runner.h"
#include "app/vpn/firewall_repair.h"
#include "app/vpn/vpn_reaction_context.h"
#include "app/vpn/vpn_reconnection.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"

namespace vosk {
namespace {

// Stored as true once the core could not open its log file. While it reads true, answer() skips
// the log retry, as there is nothing left to switch off.
const QString kCoreLogDisabledKey = QStringLiteral("core.file_log_disabled");

// The states from which a delayed retry may connect. Connecting, connected and disconnecting are
// left alone, since something else is already in charge of the session.
bool endedOrFailed(VpnStatus status) { return status == VpnStatus::disconnected || status == VpnStatus::error; }

}  // namespace

TunFailureRecovery::TunFailureRecovery(const VpnReactionContext& context, VpnSessionController& controller)
    : context_(context), controller_(controller) {}

Clock& TunFailureRecovery::clock() const { return context_.clock ? *context_.clock : Clock::instance(); }

// The host part may be empty or hold colons itself, because only the digits right before ": bind:"
// are captured. "listen tcp :2080: bind: in use" gives the hint for port 2080; a message without
// that shape gives none.
std::optional<QString> TunFailureRecovery::portHint(const std::optional<QString>& message) {
  if (!message) return std::nullopt;
  static const QRegularExpression pattern(QStringLiteral("listen tcp [^ ]*:(\\d+): bind:"));
  const QRegularExpressionMatch match = pattern.match(*message);
  if (!match.hasMatch()) return std::nullopt;
  return TextLookup::text(QStringLiteral("vpn.compat.port_in_use"), {{QStringLiteral("port"), match.captured(1)}});
}

QString TunFailureRecovery::withHint(const QString& key, const std::optional<QString>& message) {
  QString text = TextLookup::text(key);
  if (const auto hint = portHint(message)) text += QLatin1Char('\n') + *hint;
  return text;
}

ConfirmOptions TunFailureRecovery::tunUnavailableDialog(const std::optional<QString>& message) {
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("vpn.tun.unavailable.title"));
  options.body = withHint(QStringLiteral("vpn.tun.unavailable.body"), message);
  options.confirmLabel = TextLookup::text(QStringLiteral("vpn.tun.unavailable.switch_compat"));
  options.cancelLabel = TextLookup::text(QStringLiteral("common.cancel"));
  return options;
}

// The program path follows the body after a blank line. Only the confirm button leads to a
// reconnect in showFirewallDialog(); the other one just closes the dialog.
ConfirmOptions TunFailureRecovery::firewallDialog(const QString& programPath) {
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("vpn.win_fw.title"));
  options.body = TextLookup::text(QStringLiteral("vpn.win_fw.body")) + QStringLiteral("\n\n") + programPath;
  options.confirmLabel = TextLookup::text(QStringLiteral("vpn.win_fw.retry"));
  options.cancelLabel = TextLookup::text(QStringLiteral("common.ok"));
  return options;
}

// Called for a missing Wintun and for start failures that no changed setting is left to cure.
// Failures answered by one of the two setting retries are not reported. An absent message is sent
// as "(none)".
void TunFailureRecovery::recordCrashReport(const TunFailure& failure) {
  const QString kind = enumValueName(failure.kind);
  ErrorReporter::instance().captureMessage(
      QStringLiteral("VPN TUN failure: ") + kind, QStringLiteral("error"),
      {{QStringLiteral("tun_kind"), kind},
       {QStringLiteral("tun_platform"), QStringLiteral("windows")},
       {QStringLiteral("tun_failure.reason"), failure.message.value_or(QStringLiteral("(none)"))},
       {QStringLiteral("tun_failure.compat"), failure.wasSystemProxy ? QStringLiteral("true") : QStringLiteral("false")}});
}

void TunFailureRecovery::scheduleRetry(qint64 delayMs) {
  QPointer<VpnSessionController> controller(&controller_);
  // A disconnect or a connect of the user's own before the retry is due decides instead.
  const quint64 attempt = controller_.currentAttempt();
  // The attempt number is taken when the retry is planned and compared when it is due, so a retry
  // planned for an older attempt does nothing. The status must also be at rest by then.
  clock().schedule(delayMs, &controller_, [controller, attempt] {
    if (controller && controller->currentAttempt() == attempt && endedOrFailed(controller->status()))
      detachTask(controller->connectGuarded(), QStringLiteral("vpn retry"));
  });
}

// The order of the branches matters: engine and Wintun failures end in the switch, then come the
// log retry, the strict-route retry and the fall back. For example, a blocked WFP filter whose
// message also names "start logger" first switches off the core log, on its next arrival strict
// route, and on the third falls back to the proxy.
void TunFailureRecovery::answer(const TunFailure& failure) {
  const std::optional<QString>& message = failure.message;
  const QString text = message.value_or(QString());
  switch (failure.kind) {
    case TunFailureKind::engineUnavailable:
      // The crash-report client keeps no breadcrumbs of its own: the error line stands for it.
      AppLogger::error(QStringLiteral("vpn engine unavailable: ") + text);
      UiHost::instance().toast(AppToastType::error, withHint(QStringLiteral("vpn.engine.unavailable"), message));
      return;
    case TunFailureKind::wintunUnavailable:
      recordCrashReport(failure);
      if (!UiHost::instance().hasNavigator()) {
        UiHost::instance().toast(AppToastType::error, TextLookup::text(QStringLiteral("vpn.tun.fallback_compat")));
        return;
      }
      // The mode is not changed until the user agrees, unlike the fall back further down, which
      // switches by itself.
      detachTask(askTunUnavailable(message), QStringLiteral("tun unavailable dialog"));
      return;
    case TunFailureKind::startFailed:
    case TunFailureKind::wfpFilterBlocked:
      break;
  }

  LocalStorage* storage = context_.storage;
  // The flag limits this to one retry per object, even if the stored switch has not been written
  // by the time the same failure returns.
  if (text.contains(QLatin1String("start logger")) && !coreLogRetried_ &&
      !(storage && storage->readBool(kCoreLogDisabledKey, false))) {
    coreLogRetried_ = true;
    // The write is detached: the retry waits for its fixed delay, not for the write to finish.
    if (storage) detachTask(storage->write(kCoreLogDisabledKey, true), QStringLiteral("core log switch"));
    AppLogger::warn(QStringLiteral("core log open failed — disabling core file log and retrying: ") + text);
    scheduleRetry(kRetryDelayMs);
    return;
  }
  // An unset strictRoute means on, so unset and true both qualify for the retry. With an explicit
  // false the option is already off and the failure goes on to the fall back.
  if (failure.kind == TunFailureKind::wfpFilterBlocked && !wfpRetried_ && context_.settings &&
      context_.settings->tunSettings().strictRoute != std::optional<bool>(false)) {
    wfpRetried_ = true;
    detachTask(context_.settings->setStrictRoute(false), QStringLiteral("strict route switch"));
    AppLogger::warn(QStringLiteral("WFP filter add failed — disabling strict_route and retrying TUN: ") + text);
    scheduleRetry(kRetryDelayMs);
    return;
  }

  recordCrashReport(failure);
  controller_.reportTunFailure(failure);
  // Proxy mode is the last resort, so a failure there ends with a toast and no retry. This also
  // stops the loop when the retry planned below fails to start.
  if (failure.wasSystemProxy) {
    UiHost::instance().toast(AppToastType::error, withHint(QStringLiteral("vpn.compat.start_failed"), message));
    return;
  }
  AppLogger::info(QStringLiteral("TUN start failed → falling back to compat mode"));
  // The mode has to change before the retry is due, or the retry would start TUN again.
  controller_.useTunnelModeForThisRun(TunnelMode::systemProxy);
  UiHost::instance().toast(AppToastType::warning, withHint(QStringLiteral("vpn.tun.fallback_compat"), message));
  scheduleRetry(kFallbackDelayMs);
}

// The message is taken by value because the coroutine outlives the failure it came from.
QCoro::Task<void> TunFailureRecovery::askTunUnavailable(std::optional<QString> message) {
  QPointer<VpnSessionController> controller(&controller_);
  ConfirmOptions options = tunUnavailableDialog(message);
  QCoro::Task<bool> asking = UiHost::instance().confirm(std::move(options));
  const bool yes = co_await std::move(asking);
  if (!yes || !controller) co_return;
  co_await controller->setTunnelMode(TunnelMode::systemProxy);
  if (controller) co_await controller->connectGuarded();
}

// Runs only for TUN with a stack other than "gvisor" and with a probe supplied. An unset stack is
// probed too.
QCoro::Task<void> TunFailureRecovery::firewallProbe() {
  if (controller_.tunnelMode() != TunnelMode::tun) co_return;
  if (context_.settings && context_.settings->tunSettings().stack == std::optional<QString>(QStringLiteral("gvisor")))
    co_return;
  if (!context_.tcpProbe) co_return;
  QPointer<VpnSessionController> controller(&controller_);
  Clock& clock = this->clock();
  co_await clock.sleep(kProbeDelayMs);
  if (!controller || controller->status() != VpnStatus::connected) co_return;
  const bool ok = co_await context_.tcpProbe();
  // Checked again after the probe: a result for a connection that has ended must neither start a
  // repair nor claim a success.
  if (!controller || controller->status() != VpnStatus::connected) co_return;
  if (ok) {
    // Forgetting the repair time lets a later failure start a new repair. The success toast
    // appears only if a repair was waiting for its result.
    firewallRepairAt_.reset();
    if (firewallRepairPending_) {
      firewallRepairPending_ = false;
      UiHost::instance().toast(AppToastType::success, TextLookup::text(QStringLiteral("vpn.win_fw.repaired")));
    }
    co_return;
  }
  const qint64 now = clock.monotonicMs();
  // The limit is inclusive. After a repair at 100,000 ms, a failure at 700,000 ms opens the dialog
  // and one at 700,001 ms repairs again.
  if (firewallRepairAt_ && now - *firewallRepairAt_ <= kRepairWindowMs) {
    firewallRepairPending_ = false;
    if (!firewallDialogOpen_) {
      firewallDialogOpen_ = true;
      AppLogger::warn(QStringLiteral("win tun tcp probe still failing after firewall repair"));
      detachTask(showFirewallDialog(), QStringLiteral("firewall dialog"));
    }
    co_return;
  }
  // Both fields are set before the repair, because the reconnect at its end leads to the next
  // probe, which reads them to judge the repair.
  firewallRepairAt_ = now;
  firewallRepairPending_ = true;
  AppLogger::warn(QStringLiteral("win tun tcp probe failed — repairing firewall rules"));
  co_await repairAndReconnect();
}

QCoro::Task<void> TunFailureRecovery::repairAndReconnect() {
  QPointer<VpnSessionController> controller(&controller_);
  CommandRunner& runner = context_.commands ? *context_.commands : CommandRunner::platform();
  FirewallRepair repair(runner, context_.programPath);
  co_await repair.run();
  if (!controller) co_return;
  co_await reconnectAfterRepair();
}

// Also used by the dialog's retry, which reconnects without repairing again. The old session has
// to be disconnected and settled before the new connect, and the controller may vanish at each
// wait.
QCoro::Task<void> TunFailureRecovery::reconnectAfterRepair() {
  QPointer<VpnSessionController> controller(&controller_);
  co_await controller_.disconnect();
  if (!controller) co_return;
  co_await VpnReconnection::settle(controller_.bridge(), clock());
  if (!controller) co_return;
  co_await controller_.connectGuarded();
}

QCoro::Task<void> TunFailureRecovery::showFirewallDialog() {
  QPointer<VpnSessionController> controller(&controller_);
  try {
    ConfirmOptions options = firewallDialog(context_.programPath);
    QCoro::Task<bool> asking = UiHost::instance().confirm(std::move(options));
    const bool retry = co_await std::move(asking);
    if (retry && controller) co_await reconnectAfterRepair();
  } catch (...) {
    // Swallowing the exception lets control reach the reset below. Otherwise the flag would stay
    // set and block later dialogs.
    AppLogger::warn(QStringLiteral("firewall dialog failed"), std::current_exception());
  }
  if (controller) firewallDialogOpen_ = false;
}

}  // namespace vosk
