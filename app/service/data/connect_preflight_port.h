#pragma once
// The checks of a connect press that the home controller runs before the VPN session controller
// connects: the subscription gate, the probe of the selected node and the automatic switching.
// The servers-and-nodes side serves it; the home controller forwards to whatever is registered.
#include "app/service/models/server_node.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace vosk {

enum class AutoSwitchOutcome { found, noCandidates, exhausted, userCancelled };

struct AutoSwitchResult {
  AutoSwitchOutcome outcome = AutoSwitchOutcome::noCandidates;
  std::optional<ServerNode> node;  // found only
  int tried = 0;                   // nodes probed
  int groupsTried = 0;             // countries probed
};

// What the gate's dialogs open when the user confirms them; the home side provides them.
struct ConnectGateActions {
  std::function<void()> openPlansTab;
  std::function<void()> showDepletedOptions;
  std::function<void()> renewSubscription;
};

class ConnectPreflightPort {
 public:
  virtual ~ConnectPreflightPort() = default;
  // The VPN is disconnected or failed: a press runs the checks.
  virtual bool vpnIdle() const = 0;
  // The session controller's toggle (connect, or disconnect when connected).
  virtual QCoro::Task<void> toggleVpn() = 0;
  // True when the subscription blocks the connect (after its dialog).
  virtual QCoro::Task<bool> subscriptionGate(ConnectGateActions actions) = 0;
  // Makes sure a reachable sealed node is selected, then hands over; fails on unexpected errors.
  virtual QCoro::Task<void> preflight() = 0;
  virtual QCoro::Task<AutoSwitchResult> autoSwitch(ServerNode seed) = 0;
};

}  // namespace vosk
