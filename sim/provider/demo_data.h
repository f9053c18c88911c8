#pragma once
// The demo account and nodes the standalone provider starts with, written to its data folder
// on first start (and left alone afterwards, so edits survive restarts).
#include <QString>

namespace vosk::sim {

class ProviderServer;

class DemoData {
 public:
  static constexpr const char* kDemoEmail = "demo@vosk.test";
  static void seed(ProviderServer& server);
  // The demo account's password: derived from a random key kept in the data folder ("demo.key",
  // owner-only), so it stays the same for one folder and is never stored in the clear. Empty
  // without a data folder.
  static QString demoPassword(const ProviderServer& server);
};

}  // namespace vosk::sim
