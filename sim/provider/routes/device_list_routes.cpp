/*
 * Lists the active devices for a signed-in account. The handler resolves the account, walks the
 * devices registered with the server and turns each match into JSON, changing nothing on the way.
 */
#include "sim/provider/routes/device_list_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"

#include <algorithm>

namespace vosk::sim {

// A field the registration lacks is sent as null instead of being left out, so each row has the
// same eight keys. The registration must be a JSON object, as value() throws on other types.
nlohmann::json DeviceListRoutes::entry(const DeviceRecord& d) {
  const nlohmann::json& reg = d.registration;
  return {{"device_id", d.deviceId.toStdString()},
          {"device_name", reg.value("device_name", nlohmann::json(nullptr))},
          {"platform", reg.value("platform", nlohmann::json(nullptr))},
          {"app_version", reg.value("app_version", nlohmann::json(nullptr))},
          {"os_version", reg.value("os_version", nlohmann::json(nullptr))},
          {"country", reg.value("country", nlohmann::json(nullptr))},
          {"last_seen_at", d.lastSeenAt},
          {"created_at", d.registeredAt}};
}

void DeviceListRoutes::install(ProviderServer& server) {
  server.route(QString::fromLatin1(kListPath), [&server](RouteContext& ctx) {
    RouteReply refusal;
    const nlohmann::json* user = Accounts::userFor(server, ctx, &refusal);
    if (!user) return refusal;
    // The account's own devices when it keeps a list (sign-ins add to it, removals take from it).
    const auto owned = user->find("devices");
    // Without a list the filter is off and each active device is shown; an empty list is still a
    // list and hides them all.
    const bool filtered = owned != user->end() && owned->is_array();
    nlohmann::json list = nlohmann::json::array();
    for (const DeviceRecord& d : server.devices()) {
      if (d.status != QLatin1String("active")) continue;
      if (filtered && std::find(owned->begin(), owned->end(), nlohmann::json(d.deviceId.toStdString())) == owned->end())
        continue;
      list.push_back(entry(d));
    }
    return RouteReply::data(list);
  });
}

}  // namespace vosk::sim
