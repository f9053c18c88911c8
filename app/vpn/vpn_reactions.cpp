/*
 * Connects the controller's hooks to three workers that share one context: the connect flow, the
 * failure recovery and the reconnection. Questions about the selected node are answered directly
 * from the context. Work that has to wait is started as a detached task, so those hooks return to
 * the controller without waiting for its result.
 */
#include "app/vpn/vpn_reactions.h"

#include "app/foundation/detached_task.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/vpn/region_service.h"
#include "app/vpn/tun_failure_recovery.h"
#include "app/vpn/vpn_connect_flow.h"
#include "app/vpn/vpn_node_source.h"
#include "app/vpn/vpn_reconnection.h"
#include "app/vpn/vpn_session_controller.h"

namespace vosk {

// The flow keeps a reference to context_ and not to the constructor's argument, which has been
// moved from by then. context_ is declared before the workers, so it is built before them and
// destroyed after them; that order must stay.
VpnReactions::VpnReactions(VpnReactionContext context, VpnSessionController& controller)
    : context_(std::move(context)),
      controller_(controller),
      flow_(std::make_unique<VpnConnectFlow>(context_)),
      recovery_(std::make_unique<TunFailureRecovery>(context_, controller)),
      reconnection_(std::make_unique<VpnReconnection>(context_, controller)) {}

// Defined here because the header only forward-declares the workers, and their unique_ptr members
// need the complete types to delete them.
VpnReactions::~VpnReactions() = default;

// The hooks are in place before the reconnection starts listening to its sources. Constructing the
// object directly does neither step.
std::shared_ptr<VpnReactions> VpnReactions::install(VpnReactionContext context, VpnSessionController& controller) {
  auto reactions = std::make_shared<VpnReactions>(std::move(context), controller);
  controller.setHooks(reactions);
  reactions->reconnection_->start();
  return reactions;
}

QCoro::Task<std::optional<VpnSessionHooks::PreparedConnect>> VpnReactions::prepareConnect(VpnSessionController& controller) {
  return flow_->prepare(controller);
}

std::optional<StackPlan> VpnReactions::selectedNodePlan() {
  if (!context_.nodes) return std::nullopt;
  const auto node = context_.nodes->selectedNode();
  if (!node) return std::nullopt;
  return VpnSessionController::stackPlanFor(*node, context_.settings, context_.prober);
}

std::optional<qint64> VpnReactions::selectedNodeId() {
  if (!context_.nodes) return std::nullopt;
  const auto node = context_.nodes->selectedNode();
  if (!node) return std::nullopt;
  return node->id;
}

bool VpnReactions::answerTunFailure(const TunFailure& failure) {
  recovery_->answer(failure);
  return true;
}

void VpnReactions::optimizedNodeFailover() { reconnection_->optimizedNodeFailover(); }

void VpnReactions::startFirewallProbe() { detachTask(recovery_->firewallProbe(), QStringLiteral("firewall probe")); }

void VpnReactions::reconnectForModeChange() {
  detachTask(reconnection_->reconnectIfActive(), QStringLiteral("mode change reconnect"));
}

void VpnReactions::planCheck() { reconnection_->planCheck(); }

void VpnReactions::afterDisconnect() {
  RegionService::refreshAfterDisconnect();
  if (context_.prober) {
    // The guarded pointer is a parameter, not a capture: parameters are copied into the
    // coroutine's frame, whereas captures would be gone with the lambda while the probe is still
    // running.
    auto probe = [](QPointer<NetworkStackProber> prober) -> QCoro::Task<void> {
      if (prober) co_await prober->probe();
    };
    detachTask(probe(context_.prober), QStringLiteral("stack probe after disconnect"));
  }
}

}  // namespace vosk
