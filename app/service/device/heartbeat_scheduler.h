#pragma once
#include "app/foundation/app_lifecycle.h"
#include "app/foundation/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace vosk {

class DeviceService;

// Keeps the provider told that this device is alive and gives pushed events a regular chance
// to arrive: every 30 minutes, and at every return to the foreground, it sends the device
// heartbeat, then polls the event queue and caps the core log. A periodic tick is skipped
// when a device-signed request went out in the last 30 minutes: that request already told the
// provider the device is alive.
class HeartbeatScheduler : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kPeriodMs = 30LL * 60 * 1000;

  HeartbeatScheduler(DeviceService* device, AppLifecycle* lifecycle = nullptr, QObject* parent = nullptr);
  ~HeartbeatScheduler() override;

  // Observes the lifecycle and arms the timer (the registration's start step).
  void start();
  // Stops observing and cancels the timer.
  void close();

  // (Re)starts the 30-minute period from now.
  void arm();
  bool armed() const { return timer_.active(); }
  void onLifecycle(AppLifecycleState state);
  QCoro::Task<void> tick();
  QCoro::Task<void> run();  // never throws
  bool busy() const { return busy_; }

 private:
  void scheduleNext();

  QPointer<DeviceService> device_;
  QPointer<AppLifecycle> lifecycle_;
  QMetaObject::Connection lifecycleConnection_;
  TimerHandle timer_;
  bool busy_ = false;
};

}  // namespace vosk
