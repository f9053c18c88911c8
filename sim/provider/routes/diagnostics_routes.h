#pragma once
// Log uploads on request and automatic failure reports: pieces in sequence, the whole bundle
// checked against the sha256 of the last piece and kept in the data folder.
#include <nlohmann/json.hpp>

namespace vosk::sim {

class ProviderServer;

class DiagnosticsRoutes {
 public:
  static constexpr const char* kUploadPath = "/api/v1/app/debug-log/upload";
  static constexpr const char* kReportPath = "/api/v1/app/debug-log/report";
  static constexpr const char* kStore = "debug_logs";
  static void install(ProviderServer& server);
  // The bundles received whole: [{"req_id", "kind": "upload"|"report", "reason"?, "bytes",
  // "sha256", "file"}], oldest first.
  static nlohmann::json received(ProviderServer& server);
};

}  // namespace vosk::sim
