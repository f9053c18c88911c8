#pragma once
// What the background services need of subsystems that are built elsewhere (servers and nodes,
// VPN control, region, diagnostics, core configuration). Each owner registers itself in the
// ServiceRegistry under the port it serves; a port nobody registered is skipped, the way a
// pushed event or a refresh step skips a service this build does not have.
#include <QCoro/QCoroTask>
#include <QString>
#include "app/service/transport/json_text.h"
#include <optional>

namespace vosk {

// The region service's country for the heartbeat; none while it knows none.
class DeviceRegionPort {
 public:
  virtual ~DeviceRegionPort() = default;
  virtual std::optional<QString> deviceRegionOrNull() const = 0;
};

// The server list: the node selection and its refresh operations.
class ServerListPort {
 public:
  virtual ~ServerListPort() = default;
  // Selects (and stores) the first node of the list with this id; false when there is none.
  virtual bool selectNodeById(qint64 id) = 0;
  // The shared refresh of the node list (errors are the caller's to ignore).
  virtual QCoro::Task<void> refresh() = 0;
  // Always starts a new fetch, never joining a running one (the provider said the nodes changed).
  virtual QCoro::Task<void> startFetch() = 0;
  // Reloads when the version is new (or the list empty) and remembers it; true when it reloaded.
  virtual QCoro::Task<bool> refreshIfNodesChanged(std::optional<QString> version) = 0;
  // Always reloads, then remembers the version; a failed reload fails the call.
  virtual QCoro::Task<void> syncNodesVersion(std::optional<QString> version) = 0;
  // Whether the list holds any node (the home start-up fetches an empty one).
  virtual bool hasNodes() const { return true; }
};

// The VPN connection owner, for a forced server switch.
class VpnSwitchPort {
 public:
  virtual ~VpnSwitchPort() = default;
  virtual bool isConnectedOrConnecting() const = 0;
  virtual QCoro::Task<void> disconnect() = 0;
  virtual QCoro::Task<void> connectGuarded() = 0;
};

// The remote core configuration load of the full refresh.
class CoreConfigPort {
 public:
  virtual ~CoreConfigPort() = default;
  virtual QCoro::Task<void> ensureBundle() = 0;
};

}  // namespace vosk
