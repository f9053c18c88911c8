#include "app/shell/components/ambient_animation.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vosk {

// The one timer behind every running ambient animation; it runs only while one does.
class AmbientBeat : public QObject {
 public:
  static AmbientBeat& instance() {
    static auto* beat = new AmbientBeat(QCoreApplication::instance());
    return *beat;
  }
  qint64 now() const { return manual_ ? manualNow_ : clock_.elapsed(); }
  void add(AmbientAnimation* animation) {
    if (std::find(members_.begin(), members_.end(), animation) == members_.end()) members_.push_back(animation);
    retime();
  }
  void remove(AmbientAnimation* animation) {
    members_.erase(std::remove(members_.begin(), members_.end(), animation), members_.end());
    retime();
  }
  void setManual(bool manual) {
    manual_ = manual;
    retime();
  }
  void advance(int ms) {
    manualNow_ += ms;
    tick(true);
  }
  int interval() const { return timer_.interval(); }
  // A running animation changed its fineness.
  void retime() {
    const bool fine = std::any_of(members_.begin(), members_.end(), [](const AmbientAnimation* a) { return a->fine(); });
    const int interval = fine ? AmbientAnimation::kFineBeatMs : AmbientAnimation::kBeatMs;
    if (timer_.interval() != interval) {
      timer_.setInterval(interval);
      half_ = false;
    }
    if (manual_ || members_.empty()) timer_.stop();
    else if (!timer_.isActive()) timer_.start();
  }

 private:
  explicit AmbientBeat(QObject* parent) : QObject(parent) {
    clock_.start();
    // Precise: one beat lands in one frame for all of them, not in two frames a few ms apart.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(AmbientAnimation::kBeatMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // On the half-beat timer the others move on every second tick: still on whole beats.
      const bool whole = timer_.interval() == AmbientAnimation::kBeatMs || !half_;
      half_ = timer_.interval() != AmbientAnimation::kBeatMs && !half_;
      tick(whole);
    });
  }
  void tick(bool whole) {
    const qint64 at = now();
    // A tick may stop an animation (a binding on its value hides its item): walk a copy.
    const std::vector<AmbientAnimation*> members = members_;
    for (AmbientAnimation* animation : members)
      if ((whole || animation->fine()) && std::find(members_.begin(), members_.end(), animation) != members_.end())
        animation->tick(at);
  }

  QElapsedTimer clock_;
  QTimer timer_;
  std::vector<AmbientAnimation*> members_;
  bool manual_ = false;
  bool half_ = false;  // the next half-beat tick is the one between two whole beats
  qint64 manualNow_ = 0;
};

AmbientAnimation::AmbientAnimation(QObject* parent) : QObject(parent) {}

AmbientAnimation::~AmbientAnimation() {
  if (running_) AmbientBeat::instance().remove(this);
}

void AmbientAnimation::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  AmbientBeat& beat = AmbientBeat::instance();
  if (running) {
    startedAt_ = beat.now();
    setValue(0);
    beat.add(this);
  } else {
    beat.remove(this);
  }
  emit runningChanged();
}

void AmbientAnimation::setDuration(int ms) {
  ms = std::max(ms, 1);
  if (ms == duration_) return;
  duration_ = ms;
  emit durationChanged();
}

void AmbientAnimation::setAlternate(bool alternate) {
  if (alternate == alternate_) return;
  alternate_ = alternate;
  emit alternateChanged();
}

void AmbientAnimation::setEasing(const QEasingCurve& easing) {
  if (easing == easing_) return;
  easing_ = easing;
  emit easingChanged();
  emit valueChanged();  // `eased` follows the new curve
}

void AmbientAnimation::setFine(bool fine) {
  if (fine == fine_) return;
  fine_ = fine;
  if (running_) AmbientBeat::instance().retime();
  emit fineChanged();
}

int AmbientAnimation::beatInterval() { return AmbientBeat::instance().interval(); }

void AmbientAnimation::tick(qint64 now) {
  const qint64 elapsed = std::max<qint64>(now - startedAt_, 0);
  const qint64 period = alternate_ ? 2LL * duration_ : duration_;
  const double phase = double(elapsed % period) / duration_;  // 0..1, or 0..2 when alternating
  setValue(phase <= 1 ? phase : 2 - phase);
}

void AmbientAnimation::setValue(double value) {
  if (value == value_) return;
  value_ = value;
  emit valueChanged();
}

void AmbientAnimation::setManualBeat(bool manual) { AmbientBeat::instance().setManual(manual); }

void AmbientAnimation::advanceBeat(int ms) { AmbientBeat::instance().advance(ms); }

}  // namespace vosk
