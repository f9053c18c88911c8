/*
 * Fans the two set-up steps, registering handlers and filling in demo data, out to the route
 * families. Both lists are kept by hand, so a family added to the program takes part only once its
 * calls stand here.
 */
#include "sim/provider/routes/route_families.h"

#include "sim/provider/routes/account_care_routes.h"
#include "sim/provider/routes/activity_routes.h"
#include "sim/provider/routes/auth_routes.h"
#include "sim/provider/routes/cdn_routes.h"
#include "sim/provider/routes/config_routes.h"
#include "sim/provider/routes/device_list_routes.h"
#include "sim/provider/routes/diagnostics_routes.h"
#include "sim/provider/routes/event_routes.h"
#include "sim/provider/routes/giftcard_routes.h"
#include "sim/provider/routes/ledger_routes.h"
#include "sim/provider/routes/node_routes.h"
#include "sim/provider/routes/notice_routes.h"
#include "sim/provider/routes/order_routes.h"
#include "sim/provider/routes/referral_routes.h"
#include "sim/provider/routes/store_routes.h"
#include "sim/provider/routes/ticket_routes.h"
#include "sim/provider/routes/upgrade_routes.h"
#include "sim/provider/routes/tv_routes.h"
#include "sim/provider/routes/user_routes.h"

namespace vosk::sim {

void RouteFamilies::install(ProviderServer& server) {
  DiagnosticsRoutes::install(server);
  UserRoutes::install(server);
  ConfigRoutes::install(server);
  NodeRoutes::install(server);
  CdnRoutes::install(server);
  EventRoutes::install(server);
  NoticeRoutes::install(server);
  TicketRoutes::install(server);
  TvRoutes::install(server);
  LedgerRoutes::install(server);
  OrderRoutes::install(server);
  GiftcardRoutes::install(server);
  StoreRoutes::install(server);
  ReferralRoutes::install(server);
  ActivityRoutes::install(server);
  DeviceListRoutes::install(server);
  AccountCareRoutes::install(server);
  AuthRoutes::install(server);
  UpgradeRoutes::install(server);
}

// Shorter than the install list because families such as StoreRoutes and TvRoutes have no demo
// data to write. The ticket and upgrade families also seed from their own install, so calling both
// functions seeds them twice; the second pass finds the data present and leaves it as it is.
void RouteFamilies::seed(ProviderServer& server) {
  UserRoutes::seed(server);
  ConfigRoutes::seed(server);
  NodeRoutes::seed(server);
  CdnRoutes::seed(server);
  NoticeRoutes::seed(server);
  TicketRoutes::seed(server);
  LedgerRoutes::seed(server);
  OrderRoutes::seed(server);
  ReferralRoutes::seed(server);
  ActivityRoutes::seed(server);
  UpgradeRoutes::seed(server);
}

}  // namespace vosk::sim
