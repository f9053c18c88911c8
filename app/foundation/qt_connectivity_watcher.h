#pragma once
#include "app/foundation/connectivity_watcher.h"

namespace vosk {

// The connectivity watcher over Qt's network information backend. Where the platform offers no
// backend (or one that cannot tell), the list is always [other]: the machine is taken to be
// connected, the monitor never goes offline by itself, and reachability is left to the
// network-stack probes.
//
// On Linux the backend Qt picks is NetworkManager's, but loading it loads every network
// information plugin, among them GLib's with GIO and its libraries (about 2 MB resident with the
// system-bus connection) that the NetworkManager backend never uses. Where NetworkManager has not
// run since boot (its run-time folder is missing) it cannot be the backend, and nothing is loaded.
class QtConnectivityWatcher final : public ConnectivityWatcher {
  Q_OBJECT
 public:
  // `serviceRunDir`: the run-time folder of the service the platform's backend talks to; empty
  // where there is none to check.
  explicit QtConnectivityWatcher(QObject* parent = nullptr, const QString& serviceRunDir = platformServiceRunDir());
  static QString platformServiceRunDir();

  bool hasBackend() const { return backend_; }

  // Maps the backends' libraries into the process on a warm-up thread (WarmUpThread), so that the
  // binding's watcher (made on the UI thread after the first frame, while the boot waits to
  // start) only finds them there. Once per process.
  static void preloadBackends();
  // The same, here and now: the backend libraries that are loaded afterwards.
  // Nothing where the service's run-time folder is missing (the watcher then loads no backend).
  static QStringList loadBackendLibraries(const QString& serviceRunDir = platformServiceRunDir());
  ConnectionKinds checkConnectivity() override;

 private:
  bool backend_ = false;
};

}  // namespace vosk
