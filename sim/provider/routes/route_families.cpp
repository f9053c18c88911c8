#include "sim/provider/routes/route_families.h"

#include "sim/provider/routes/config_routes.h"
#include "sim/provider/routes/diagnostics_routes.h"
#include "sim/provider/routes/node_routes.h"
#include "sim/provider/routes/user_routes.h"

namespace vosk::sim {

void RouteFamilies::install(ProviderServer& server) {
  DiagnosticsRoutes::install(server);
  UserRoutes::install(server);
  ConfigRoutes::install(server);
  NodeRoutes::install(server);
}

void RouteFamilies::seed(ProviderServer& server) {
  UserRoutes::seed(server);
  ConfigRoutes::seed(server);
  NodeRoutes::seed(server);
}

}  // namespace vosk::sim
