#pragma once
#include "app/service/data/connect_preflight_port.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace vosk {

class Clock;
class LocalStorage;
class NodePingService;
class ServerListController;

// The road from a connect press to the VPN: the subscription gate, a sealed selected node (the
// list is fetched once more when there is none), one probe of it, and when it does not answer a
// wait for a plan that is still activating, or the automatic switching to the reachable node with
// the lowest latency, country by country (the user is asked before every further country), or a
// dialog that offers to connect anyway. Only latencies measured in this pass decide the switch.
class ConnectPreflight : public ConnectPreflightPort {
 public:
  static constexpr const char* kAutoSwitchKey = "auto_switch_node";
  static constexpr qint64 kActivationWaitMs = 3'000;
  static constexpr int kSwitchConcurrency = 8;

  struct Dependencies {
    ServerListController* servers = nullptr;
    NodePingService* ping = nullptr;
    LocalStorage* storage = nullptr;
    std::function<bool()> vpnIdle;                    // disconnected or error
    std::function<QCoro::Task<void>()> toggleVpn;     // VpnSessionController.toggle
    std::function<QCoro::Task<QString>()> coreLogs;   // for the exhausted report
    std::function<QString(const QString&)> countryFlag;  // flag emoji of a code
    Clock* clock = nullptr;                           // Clock::instance()
  };

  explicit ConnectPreflight(Dependencies deps);

  bool vpnIdle() const override;
  QCoro::Task<void> toggleVpn() override;
  QCoro::Task<bool> subscriptionGate(ConnectGateActions actions) override;
  QCoro::Task<void> preflight() override;
  QCoro::Task<AutoSwitchResult> autoSwitch(ServerNode seed) override;

  // "country." + code translated, or the code itself when there is no translation.
  static QString countryLabel(const QString& code);

 private:
  QCoro::Task<bool> confirm(const char* title, const char* body, const char* confirmLabel, QString bodyText = {});

  Dependencies deps_;
  Clock& clock_;
};

}  // namespace vosk
