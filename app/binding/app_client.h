#pragma once
#include <QStringList>
#include <functional>

class QWindow;

namespace vosk {

class AppBinding;
class BinaryMessenger;
class ConnectivityWatcher;
class QuickBootstrapHost;


// The running client's wiring over the bootstrap's host: the route bindings, and the app-wide
// services, bound when the boot screen asks for them after the first frame.
class AppClient {
 public:
  struct Options {
    BinaryMessenger* messenger = nullptr;      // the host's channels for the VPN connection
    ConnectivityWatcher* watcher = nullptr;    // none: Qt's network information
    QWindow* window = nullptr;                 // the main window, for the lifecycle
    QStringList arguments;                     // the process arguments (a deep link among them)
    std::function<void(AppBinding&)> bound;    // runs once the services are registered
  };
  static void install(QuickBootstrapHost& host, Options options);
};

}  // namespace vosk
