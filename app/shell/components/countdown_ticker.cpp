#include "app/shell/components/countdown_ticker.h"

namespace vosk {

CountdownTicker::CountdownTicker(QObject* parent) : QObject(parent) {}

CountdownTicker::~CountdownTicker() { timer_.cancel(); }

void CountdownTicker::setExpiry(qint64 expiry) {
  if (expiry == expiry_) return;
  expiry_ = expiry;
  emit expiryChanged();
  if (active_) schedule();
}

void CountdownTicker::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  emit activeChanged();
  if (active_) {
    schedule();
    // What was read while it slept is behind: whoever binds to the ticks reads the time again.
    emit ticked();
  } else {
    timer_.cancel();
    setInterval(0);
  }
}

qint64 CountdownTicker::secondsLeft() const {
  return (expiry_ * 1000 - Clock::instance().nowMs()) / 1000;
}

void CountdownTicker::setInterval(int ms) {
  if (ms == intervalMs_) return;
  intervalMs_ = ms;
  emit intervalChanged();
}

void CountdownTicker::schedule() {
  timer_.cancel();
  const qint64 left = secondsLeft();
  if (left <= 0) {
    setInterval(0);
    return;
  }
  setInterval(left < 86'401 ? 1000 : 60'000);
  arm();
}

void CountdownTicker::arm() {
  timer_ = Clock::instance().schedule(intervalMs_, this, [this] {
    if (!active_) return;
    ++ticks_;
    emit ticked();
    if (intervalMs_ == 60'000 && secondsLeft() <= 86'400) {
      schedule();
      return;
    }
    arm();  // the one-second ticker keeps ticking past zero until the strip goes away
  });
}

}  // namespace vosk
