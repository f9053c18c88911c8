#pragma once
#include "app/foundation/connectivity_watcher.h"

namespace vosk {

// The connectivity watcher over Qt's network information backend. Where the platform offers no
// backend (or one that cannot tell), the list is always [other]: the machine is taken to be
// connected, the monitor never goes offline by itself, and reachability is left to the
// network-stack probes.
class QtConnectivityWatcher final : public ConnectivityWatcher {
  Q_OBJECT
 public:
  explicit QtConnectivityWatcher(QObject* parent = nullptr);

  bool hasBackend() const { return backend_; }
  ConnectionKinds checkConnectivity() override;

 private:
  bool backend_ = false;
};

}  // namespace vosk
