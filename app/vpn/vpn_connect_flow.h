#pragma once
// The connect flow's preparation: from the checks to the finished start request (node,
// configuration bundle, plan, base configuration, mixed port). Every wait is followed by a look
// at the controller's attempt token: a sign-out, a kicked device or a quit during the
// preparation ends it, and no start request comes out of it.
#include <optional>

#include <QCoro/QCoroTask>

#include "app/vpn/vpn_session_hooks.h"

namespace vosk {

struct VpnReactionContext;
class VpnSessionController;

class VpnConnectFlow {
 public:
  explicit VpnConnectFlow(const VpnReactionContext& context) : context_(context) {}

  QCoro::Task<std::optional<VpnSessionHooks::PreparedConnect>> prepare(VpnSessionController& controller);

  // The first free loopback port of port … port + 9 (never above 65535); none when all are taken.
  static std::optional<int> freeMixedPort(int port);

 private:
  const VpnReactionContext& context_;
};

}  // namespace vosk
