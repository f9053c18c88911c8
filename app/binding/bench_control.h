#pragma once
#include <QObject>
#include <QPointer>
#include <atomic>

class QQuickWindow;
class QSocketNotifier;

namespace vosk {

class ServiceRegistry;

// The benchmarks' hold on a running client (bench/idle_bench.cpp): with VOSK_BENCH_CONTROL set,
// the client reads one command a line on its standard input and answers on its standard output.
//   frames                    "frames <n>": frames presented since the start
//   route / routes            "route <name>": the route on top; "routes <name>...": the route table
//   tab <i>                   the tab shell's tab i
//   push <route> / pop        navigation as the screens do it
//   connect / disconnect      the connect button's press / the VPN session's disconnect
//   vpn                       "vpn <status>"
//   clocks                    running animations and repeating timers under the window, one a line,
//                             ending with "end clocks" (what keeps a still screen drawing)
//   census                    "census <n> objects": the objects under the window, then each hidden
//                             part still built with its objects, one a line, ending "end census"
//   hide / show / minimize    the main window, as the tray and the caption buttons do it
// Anything else is answered "unknown <line>". Only a benchmark sets the variable: the client
// never reads its standard input otherwise.
class BenchControl : public QObject {
  Q_OBJECT
 public:
  // Installs the control on the window when VOSK_BENCH_CONTROL is set (once per process).
  static void installIfAsked(QQuickWindow* window);
  // The services, once the binding has registered them.
  static void setRegistry(ServiceRegistry* registry);

  // One command; the answer goes to standard output.
  void run(const QByteArray& line);

 private:
  explicit BenchControl(QQuickWindow* window);
  void readInput();

  QPointer<QQuickWindow> window_;
  ServiceRegistry* registry_ = nullptr;
  QSocketNotifier* input_ = nullptr;
  QByteArray pending_;
  std::atomic<qint64> frames_{0};
};

}  // namespace vosk
