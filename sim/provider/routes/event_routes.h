#pragma once
// The pushed-event queue: per-account events (notices, configuration, rewards, log requests)
// and per-device events (kick, ban) that belong to the sign-in they were queued under, so a
// device that signs in again never receives an old kick.
#include "sim/provider/provider_types.h"

#include <string>

namespace vosk::sim {

class ProviderServer;

class EventRoutes {
 public:
  static constexpr const char* kPollPath = "/api/v1/app/event/poll";
  static constexpr const char* kAckPath = "/api/v1/app/event/ack";

  static void install(ProviderServer& server);
  // Queues an event for every device of the account (the authorization value); returns its id.
  static long long pushToAccount(ProviderServer& server, const std::string& account, const std::string& type,
                                 nlohmann::json payload = nlohmann::json::object());
  // Queues an event for one device under the sign-in (authorization value) it was meant for.
  static long long pushToDevice(ProviderServer& server, const QString& deviceId, const std::string& account,
                                const std::string& type, nlohmann::json payload = nlohmann::json::object());
  // Queues a raw element as it stands (malformed events for tests); returns the id it was given.
  static long long pushRaw(ProviderServer& server, const std::string& account, nlohmann::json element);
  // Events still queued for the account (not yet acknowledged).
  static nlohmann::json pending(ProviderServer& server, const std::string& account);
};

}  // namespace vosk::sim
