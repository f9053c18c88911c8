#include "sim/provider/routes/device_list_routes.h"

#include "sim/provider/provider_server.h"

namespace vosk::sim {

void DeviceListRoutes::install(ProviderServer& server) {
  server.route(QString::fromLatin1(kListPath), [&server](RouteContext&) {
    nlohmann::json list = nlohmann::json::array();
    for (const DeviceRecord& d : server.devices()) {
      const nlohmann::json& reg = d.registration;
      list.push_back({{"device_id", d.deviceId.toStdString()},
                      {"device_name", reg.value("device_name", nlohmann::json(nullptr))},
                      {"platform", reg.value("platform", nlohmann::json(nullptr))},
                      {"app_version", reg.value("app_version", nlohmann::json(nullptr))},
                      {"os_version", reg.value("os_version", nlohmann::json(nullptr))},
                      {"country", reg.value("country", nlohmann::json(nullptr))},
                      {"last_seen_at", d.lastSeenAt},
                      {"created_at", d.registeredAt}});
    }
    return RouteReply::data(list);
  });
}

}  // namespace vosk::sim
