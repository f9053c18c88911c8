/*
 * Runs the scroll cycle as a small state machine with one timer, leaving the animations to whoever
 * handles its signals. Changed inputs request a measure after the current frame; measure either
 * starts loop or returns the text to offset 0. loop waits and asks for the forward scroll, and
 * each animationFinished call leads to the return or to the next loop.
 */
#include "app/shell/components/marquee_controller.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/ui_host.h"

namespace vosk {

int MarqueeController::scrollDurationMs(double distance) {
  // 40 pixels take 1200 ms; 20 would take 600 and are raised to 1000; 200 would take 6000 and are
  // cut to 5000.
  const auto ms = static_cast<qint64>(std::trunc(30.0 * distance));
  return static_cast<int>(std::clamp<qint64>(ms, 1000, 5000));
}

MarqueeController::MarqueeController(QObject* parent) : QObject(parent), alive_(std::make_shared<bool>(true)) {}

MarqueeController::~MarqueeController() {
  *alive_ = false;
  timer_.cancel();
}

void MarqueeController::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  emit activeChanged();
  if (active_) {
    requestMeasure();
  } else {
    timer_.cancel();
    phase_ = Phase::idle;
  }
}

void MarqueeController::setViewWidth(double w) {
  if (w == viewWidth_) return;
  viewWidth_ = w;  // remembered before the measure it triggers
  emit viewWidthChanged();
  requestMeasure();
}

void MarqueeController::setContentWidth(double w) {
  if (w == contentWidth_) return;
  contentWidth_ = w;
  emit contentWidthChanged();
}

void MarqueeController::setTextLength(int n) {
  if (n == textLength_) return;
  // The first length, replacing the initial -1, requests no measure; later changes do.
  const bool first = textLength_ < 0;
  textLength_ = n;
  emit textLengthChanged();
  if (!first) requestMeasure();
}

void MarqueeController::setOffset(double offset) {
  if (offset == offset_) return;
  offset_ = offset;
  emit offsetChanged();
}

void MarqueeController::requestMeasure() {
  if (!active_) return;
  // The callback may run after this object is gone, so it holds its own share of the flag and
  // checks it before touching any member.
  FrameClock::instance().afterCurrentFrame([this, alive = alive_] {
    if (*alive) measure();
  });
}

void MarqueeController::measure() {
  if (!active_ || viewWidth_ < 0) return;
  const bool overflow = maxExtent() > 0;
  if (overflow != overflow_) {
    overflow_ = overflow;
    emit overflowChanged(overflow_);
  }
  if (overflow_) {
    loop();
    return;
  }
  timer_.cancel();
  phase_ = Phase::idle;
  if (offset_ != 0) {
    setOffset(0);
    emit jumpTo(0);
  }
}

void MarqueeController::loop() {
  // Dropping the pending wait keeps a repeated measure from running two cycles at once.
  timer_.cancel();
  phase_ = Phase::idle;
  timer_ = Clock::instance().schedule(kPauseMs, this, [this] {
    if (!active_) return;
    phase_ = Phase::forward;
    // Read when the wait ends, so a content width that changed meanwhile is used.
    const double distance = maxExtent();
    emit animateTo(distance, scrollDurationMs(distance), true);
  });
}

void MarqueeController::animationFinished() {
  if (!active_) return;
  if (phase_ == Phase::forward) {
    phase_ = Phase::idle;
    timer_ = Clock::instance().schedule(kPauseMs, this, [this] {
      if (!active_) return;
      phase_ = Phase::back;
      emit animateTo(0, kReturnMs, false);
    });
  } else if (phase_ == Phase::back) {
    loop();
  }
}

}  // namespace vosk
