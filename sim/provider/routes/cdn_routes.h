#pragma once
#include "sim/provider/http_message.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace vosk::sim {

class ProviderServer;

// The content-delivery family: cdn/ip-ranges (the providers' address ranges, blocked addresses
// and speed-test addresses, from the "cdn" store), cdn/report (kept in the store for the tests),
// and a plain download for speed tests, GET /speedtest/__down?bytes=N (at most 20 MiB). The demo
// ranges lie in 127.0.80.0/24, so a client that admits loopback ranges stays on this machine.
class CdnRoutes {
 public:
  static constexpr const char* kIpRangesPath = "/api/v1/app/cdn/ip-ranges";
  static constexpr const char* kReportPath = "/api/v1/app/cdn/report";
  static constexpr const char* kDownloadPath = "/speedtest/__down";
  static constexpr long long kMaxDownload = 20'971'520;

  static void install(ProviderServer& server);
  static void seed(ProviderServer& server);
  static nlohmann::json& providers(ProviderServer& server);
  static const nlohmann::json& reports(ProviderServer& server);
  // The speed-test download: `bytes` of filler (1 MiB when not given, at most kMaxDownload).
  static HttpResponse download(const HttpRequest& request);
};

}  // namespace vosk::sim
