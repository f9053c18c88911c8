#pragma once
// The session controller's reactions that belong to the connect flow, the tunnel-failure
// recovery, reconnection and the connection reports. The controller calls them at the points
// where they act; this base does nothing, so a controller without them mirrors the bridge,
// counts the connected time and keeps its modes, but never connects by itself.
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "app/vpn/stack_plan.h"
#include "app/vpn/vpn_types.h"

namespace vosk {

struct VpnStartRequest;
class VpnSessionController;

class VpnSessionHooks {
 public:
  virtual ~VpnSessionHooks() = default;

  // The connect flow's steps from the checks to the finished start request (node, bundle,
  // plan, base configuration, mixed port); none when the flow aborted. Throws on an error.
  struct PreparedConnect {
    std::shared_ptr<const VpnStartRequest> request;
    StackPlan plan;
  };
  virtual QCoro::Task<std::optional<PreparedConnect>> prepareConnect(VpnSessionController& controller);

  // The IP family plan of the server list's selected node; none when no node is selected.
  virtual std::optional<StackPlan> selectedNodePlan() { return std::nullopt; }
  // A start failure of the bridge; true when it was answered (retry, fallback or dialog).
  virtual bool answerTunFailure(const TunFailure& failure) { return false; }
  // A failed attempt that no failure answered: switch away from a failing optimized copy.
  virtual void optimizedNodeFailover() {}
  // One connection report: result ("connected", "status_drop", "session_drop", ...) and reason.
  virtual void report(const QString& result, const std::optional<QString>& reason) {}
  virtual void startFirewallProbe() {}
  // A mode changed while connected or connecting.
  virtual void reconnectForModeChange() {}
  // The IP-stack preference changed: the plan of the running connection may be stale.
  virtual void planCheck() {}
  // After the user's disconnect: the region refresh and a fresh network-stack probe.
  virtual void afterDisconnect() {}
};

}  // namespace vosk
