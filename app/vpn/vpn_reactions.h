#pragma once
// The session controller's reactions in the running client: the connect flow, the answers to
// tunnel failures with the firewall repair, and the reconnection, over the services of one
// VpnReactionContext.
#include <memory>

#include "app/vpn/vpn_reaction_context.h"
#include "app/vpn/vpn_session_hooks.h"

namespace vosk {

class TunFailureRecovery;
class VpnConnectFlow;
class VpnReconnection;

class VpnReactions : public VpnSessionHooks {
 public:
  VpnReactions(VpnReactionContext context, VpnSessionController& controller);
  ~VpnReactions() override;

  // Installs a new set of reactions on the controller and starts following its sources.
  static std::shared_ptr<VpnReactions> install(VpnReactionContext context, VpnSessionController& controller);

  QCoro::Task<std::optional<PreparedConnect>> prepareConnect(VpnSessionController& controller) override;
  std::optional<StackPlan> selectedNodePlan() override;
  std::optional<qint64> selectedNodeId() override;
  bool answerTunFailure(const TunFailure& failure) override;
  void optimizedNodeFailover() override;
  void startFirewallProbe() override;
  void reconnectForModeChange() override;
  void planCheck() override;
  void afterDisconnect() override;

  VpnReconnection& reconnection() { return *reconnection_; }
  TunFailureRecovery& recovery() { return *recovery_; }
  const VpnReactionContext& context() const { return context_; }

 private:
  VpnReactionContext context_;
  VpnSessionController& controller_;
  std::unique_ptr<VpnConnectFlow> flow_;
  std::unique_ptr<TunFailureRecovery> recovery_;
  std::unique_ptr<VpnReconnection> reconnection_;
};

}  // namespace vosk
