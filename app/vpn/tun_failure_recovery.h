#pragma once
// The session controller's answer to a failed tunnel start (a retry with a changed setting, the
// fall back to system-proxy mode, or a toast or dialog) and to a tunnel that connects but carries
// no TCP (firewall repair, then a dialog when the repair did not help).
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/foundation/ui_host.h"
#include "app/vpn/vpn_types.h"

namespace vosk {

struct VpnReactionContext;
class Clock;
class VpnSessionController;

class TunFailureRecovery {
 public:
  static constexpr qint64 kRetryDelayMs = 1'500;
  static constexpr qint64 kFallbackDelayMs = 1'000;
  static constexpr qint64 kProbeDelayMs = 2'000;
  static constexpr qint64 kRepairWindowMs = 600'000;

  TunFailureRecovery(const VpnReactionContext& context, VpnSessionController& controller);

  // One failure of the bridge; always answered on this platform.
  void answer(const TunFailure& failure);
  // After each transition into connected.
  QCoro::Task<void> firewallProbe();

  // The port-in-use hint of a failure message, none when it names no port.
  static std::optional<QString> portHint(const std::optional<QString>& message);
  // The text of `key` followed, when there is a hint, by a line break and the hint.
  static QString withHint(const QString& key, const std::optional<QString>& message);
  // The two dialogs of this recovery, as the shared dialog shows them.
  static ConfirmOptions tunUnavailableDialog(const std::optional<QString>& message);
  static ConfirmOptions firewallDialog(const QString& programPath);

  bool coreLogRetried() const { return coreLogRetried_; }
  bool wfpRetried() const { return wfpRetried_; }
  bool firewallDialogOpen() const { return firewallDialogOpen_; }

 private:
  Clock& clock() const;
  void recordCrashReport(const TunFailure& failure);
  void scheduleRetry(qint64 delayMs);
  QCoro::Task<void> askTunUnavailable(std::optional<QString> message);
  QCoro::Task<void> showFirewallDialog();
  QCoro::Task<void> repairAndReconnect();
  QCoro::Task<void> reconnectAfterRepair();

  const VpnReactionContext& context_;
  VpnSessionController& controller_;
  bool coreLogRetried_ = false;
  bool wfpRetried_ = false;
  std::optional<qint64> firewallRepairAt_;  // monotonic ms
  bool firewallRepairPending_ = false;
  bool firewallDialogOpen_ = false;
};

}  // namespace vosk
