/*
 * Completes at once with no prepared request, which the caller has to read as an aborted flow, not
 * an error.
 */
#include "app/vpn/vpn_session_hooks.h"

#include "app/vpn/vpn_start_request.h"

namespace vosk {

QCoro::Task<std::optional<VpnSessionHooks::PreparedConnect>> VpnSessionHooks::prepareConnect(VpnSessionController&) {
  co_return std::nullopt;
}

}  // namespace vosk
