#pragma once
// The demo account and nodes the standalone provider starts with, written to its data folder
// on first start (and left alone afterwards, so edits survive restarts).
namespace vosk::sim {

class ProviderServer;

class DemoData {
 public:
  static constexpr const char* kDemoEmail = "demo@vosk.test";
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
