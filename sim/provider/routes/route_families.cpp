#include "sim/provider/routes/route_families.h"

#include "sim/provider/routes/activity_routes.h"
#include "sim/provider/routes/device_list_routes.h"
#include "sim/provider/routes/event_routes.h"
#include "sim/provider/routes/ledger_routes.h"
#include "sim/provider/routes/notice_routes.h"
#include "sim/provider/routes/order_routes.h"
#include "sim/provider/routes/referral_routes.h"
#include "sim/provider/routes/ticket_routes.h"

namespace vosk::sim {

void RouteFamilies::seedAll(ProviderServer& server) {
  NoticeRoutes::seed(server);
  TicketRoutes::seed(server);
  LedgerRoutes::seed(server);
  OrderRoutes::seed(server);
  ReferralRoutes::seed(server);
  ActivityRoutes::seed(server);
}

void RouteFamilies::installAll(ProviderServer& server) {
  seedAll(server);
  EventRoutes::install(server);
  NoticeRoutes::install(server);
  TicketRoutes::install(server);
  LedgerRoutes::install(server);
  OrderRoutes::install(server);
  ReferralRoutes::install(server);
  ActivityRoutes::install(server);
  DeviceListRoutes::install(server);
}

}  // namespace vosk::sim
