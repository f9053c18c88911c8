#pragma once
#include <QObject>

#include "app/foundation/clock.h"

namespace vosk {

// Keeps an expiry countdown current: ticks once a minute while more than a day is left,
// then once a second; nothing once the expiry has passed. Runs only while `active` (shown);
// becoming active notifies at once, so a countdown that was off screen is current when shown.
class CountdownTicker : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 expiry READ expiry WRITE setExpiry NOTIFY expiryChanged)  // Unix seconds
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(int ticks READ ticks NOTIFY ticked)  // bind to it to rebuild on every tick
  Q_PROPERTY(int intervalMs READ intervalMs NOTIFY intervalChanged)  // 0: no ticker

 public:
  explicit CountdownTicker(QObject* parent = nullptr);
  ~CountdownTicker() override;

  qint64 expiry() const { return expiry_; }
  void setExpiry(qint64 expiry);
  bool active() const { return active_; }
  void setActive(bool active);
  int ticks() const { return ticks_; }
  int intervalMs() const { return intervalMs_; }

  Q_INVOKABLE qint64 secondsLeft() const;
  void schedule();

 signals:
  void expiryChanged();
  void activeChanged();
  void ticked();
  void intervalChanged();

 private:
  void arm();
  void setInterval(int ms);

  qint64 expiry_ = 0;
  bool active_ = false;
  int ticks_ = 0;
  int intervalMs_ = 0;
  TimerHandle timer_;
};

}  // namespace vosk
