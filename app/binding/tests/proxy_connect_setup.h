#pragma once
// What a connect of the running client needs before the press: system-proxy mode, the mixed
// proxy on a loopback port nobody holds, and the provider's node list loaded.
#include <QHostAddress>
#include <QTcpServer>

#include "app/foundation/service_registry.h"
#include "app/service/data/background_ports.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"
#include "test_support/task_runner.h"

namespace vosk::test {

// Returns the mixed proxy's port.
inline int prepareProxyConnect(ServiceRegistry& registry) {
  runTask(registry.find<VpnSessionController>()->setTunnelMode(TunnelMode::systemProxy));
  QTcpServer free;
  free.listen(QHostAddress::LocalHost, 0);
  const int port = free.serverPort();
  free.close();
  runTask(registry.find<VpnSettings>()->setMixedPort(port));
  runTask(registry.find<ServerListPort>()->refresh());
  return port;
}

}  // namespace vosk::test
