#pragma once
#include <QString>

namespace vosk {

// The analytics hooks exist for platforms with an analytics service; on this one every hook
// returns at once and sends nothing, so callers may call them freely.
class AnalyticsFacade {
 public:
  static AnalyticsFacade& instance() {
    static AnalyticsFacade facade;
    return facade;
  }
  void onConnectFailure(const QString& reason) { (void)reason; }
  void onLogout() {}
  void onConnectionState(const QString& state) { (void)state; }
};

}  // namespace vosk
