#pragma once
// What the session controller's reactions (the connect flow, the failure answers and the
// reconnection) work with. The binding fills it from the registered services; tests fill only
// what they use.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/vpn/core_config_inputs.h"

namespace vosk {

class Clock;
class CommandRunner;
class CoreConfigService;
class LocalStorage;
class NetworkStackProber;
class RuleSetSync;
class UserService;
class VpnNodeSource;
class VpnSettings;
struct ServerNode;
struct Subscription;

struct VpnReactionContext {
  VpnNodeSource* nodes = nullptr;
  CoreConfigService* coreConfig = nullptr;
  VpnSettings* settings = nullptr;
  RuleSetSync* ruleSets = nullptr;  // optional
  LocalStorage* storage = nullptr;
  NetworkStackProber* prober = nullptr;  // optional
  UserService* users = nullptr;          // optional: no automatic disconnect without it
  // Stand-ins for the user service's subscription record and its refresh (tests); when set they
  // are used instead of `users`, whose changes the caller then reports to the reconnection.
  std::function<std::shared_ptr<const Subscription>()> subscription;
  std::function<QCoro::Task<void>()> refreshSubscription;
  Clock* clock = nullptr;                // Clock::instance()
  CommandRunner* commands = nullptr;     // CommandRunner::platform()
  QString programPath;                   // the running program file (firewall rules, dialog)
  // The firewall probe: true when a TCP connection through the tunnel opened.
  std::function<QCoro::Task<bool>()> tcpProbe;
  // The service's endpoints and the IP-echo hosts that bypass the tunnel.
  std::function<CoreConfigInputs::DirectLists()> directLists;
  // Told when an optimized copy failed to connect (the CDN optimizer forgets its address).
  std::function<void(const ServerNode&)> optimizedNodeFailed;
};

}  // namespace vosk
