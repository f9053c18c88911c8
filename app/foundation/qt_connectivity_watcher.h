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

  // Maps the backends' libraries into the process on a warm-up thread (WarmUpThread), so that the
  // binding's watcher (made on the UI thread after the first frame, while the boot waits to
  // start) only finds them there. Once per process.
  static void preloadBackends();
  // The same, here and now: the backend libraries that are loaded afterwards.
  static QStringList loadBackendLibraries();
  ConnectionKinds checkConnectivity() override;

 private:
  bool backend_ = false;
};

}  // namespace vosk
