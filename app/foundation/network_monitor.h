#pragma once
#include "app/foundation/app_lifecycle.h"
#include "app/foundation/clock.h"
#include "app/foundation/connectivity_watcher.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <optional>

namespace vosk {

// Whether the machine has no network connection at all. A reported loss is believed only when a
// check 3 s later still finds none; while offline the watcher is asked again every 5 s, and on
// every return to the foreground. Going online takes effect on the first report that shows a
// connection. Failing watcher queries are dropped silently: flag and timers stay as they are.
class NetworkMonitor : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
 public:
  static constexpr qint64 kConfirmLossMs = 3'000;
  static constexpr qint64 kOfflinePollMs = 5'000;

  // lifecycle may be null (no foreground rechecks).
  NetworkMonitor(ConnectivityWatcher* watcher, AppLifecycle* lifecycle, QObject* parent = nullptr);
  ~NetworkMonitor() override;

  // Observes the lifecycle and the watcher's changes (repeats of the same list dropped), then
  // checks once.
  void start();
  // Stops observing and cancels both timers.
  void close();

  bool offline() const { return offline_; }

  void onConnectivityChanged(const ConnectionKinds& kinds);
  // Asks the watcher for the current list and handles it as a report.
  void recheck();
  void setOffline(bool value);

  bool confirming() const { return confirmTimer_.active(); }
  bool polling() const { return pollTimer_.active(); }

  // The offline flag of the registered monitor; false when none is registered. For readers that
  // must not depend on the monitor existing (boot, endpoint recovery).
  static bool registeredOffline();

 signals:
  void offlineChanged(bool offline);

 private:
  std::optional<ConnectionKinds> query();
  void onStreamEvent(const ConnectionKinds& kinds);
  void onLifecycle(AppLifecycleState state);
  void confirmLoss();
  void armPoll();

  QPointer<ConnectivityWatcher> watcher_;
  QPointer<AppLifecycle> lifecycle_;
  bool offline_ = false;
  bool started_ = false;
  TimerHandle confirmTimer_;
  TimerHandle pollTimer_;
  std::optional<ConnectionKinds> lastStreamed_;
  QMetaObject::Connection streamConnection_;
  QMetaObject::Connection lifecycleConnection_;
};

}  // namespace vosk
