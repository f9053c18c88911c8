#include "sim/provider/routes/device_list_routes.h"

#include "sim/provider/provider_server.h"

namespace vosk::sim {

void DeviceListRoutes::install(ProviderServer& server) {
  server.route(QString::fromLatin1(kListPath), [&server](RouteContext&) {
    nlohmann::json list = nlohmann::json::array();
    for (const DeviceRecord& d : server.devices()) {
      if (d.status != QLatin1String("active")) continue;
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
  // The kicked device's next signed request is refused with APP_DEV_STATUS_KICKED. An id that
  // names no active device answers false.
  server.route(QString::fromLatin1(kKickPath), [&server](RouteContext& ctx) {
    const auto it = ctx.body.find("device_id");
    const QString id = it != ctx.body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    const std::optional<DeviceRecord> device = id.isEmpty() ? std::nullopt : server.device(id);
    if (!device || device->status != QLatin1String("active")) return RouteReply::data(false);
    server.setDeviceStatus(id, QStringLiteral("kicked"));
    return RouteReply::data(true);
  });
}

}  // namespace vosk::sim
