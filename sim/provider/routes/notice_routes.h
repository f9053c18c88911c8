#pragma once
// Notices with HTML bodies, one page of them per request.
namespace vosk::sim {

class ProviderServer;

class NoticeRoutes {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/notice/fetch";
  static void install(ProviderServer& server);
  // Demo data, written once into the server's store (kept when it is already there).
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
