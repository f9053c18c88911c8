#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vosk {

// The one way the application ends on purpose (the tray's quit, an installer's hand-off, the
// update's own start of its installer, a refused consent): an active VPN connection is ended
// first, then the window goes, upon which the host stops the core and restores the system proxy.
// The desktop shell serves it; without one registered, the application's event loop is left.
class AppQuit {
 public:
  struct Options {
    QString reason;                               // for the log line
    std::optional<qint64> disconnectLimitMs;      // give up waiting for the disconnect after this
    qint64 delayMs = 0;                           // a pause between the disconnect and the end
  };
  virtual ~AppQuit() = default;
  virtual QCoro::Task<void> quit(Options options) = 0;

  // Through the registered quit path, else straight out of the event loop. Never throws.
  static QCoro::Task<void> quitApplication(Options options);
};

}  // namespace vosk
