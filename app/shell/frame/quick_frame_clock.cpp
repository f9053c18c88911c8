/*
 * Delivers callbacks around presented frames with two queues: each swap takes the current queue to
 * run and moves the next one into its place. A request asks the window to update or, while the
 * window presents nothing, starts a 16 ms timer that stands in for the swap. While the first-frame
 * hold is on, requests just queue.
 */
#include "app/shell/frame/quick_frame_clock.h"

#include <QQuickWindow>
#include <QTimer>

namespace vosk {

QuickFrameClock::QuickFrameClock(QQuickWindow* window, QObject* parent) : QObject(parent), window_(window) {
  if (window_) {
    // frameSwapped may come from the render thread; run the callbacks on the UI thread.
    connect(window_, &QQuickWindow::frameSwapped, this, &QuickFrameClock::onFrameSwapped, Qt::QueuedConnection);
  }
}

QuickFrameClock::~QuickFrameClock() {
  if (&FrameClock::instance() == this) FrameClock::setInstance(nullptr);
}

bool QuickFrameClock::windowPresents() const { return window_ && window_->isExposed() && window_->isVisible(); }

void QuickFrameClock::afterCurrentFrame(std::function<void()> fn) {
  current_.push_back(std::move(fn));
  request();
}

void QuickFrameClock::afterNextFrame(std::function<void()> fn) {
  next_.push_back(std::move(fn));
  request();
}

void QuickFrameClock::request() {
  if (holdForFirstFrame_) return;  // the first frame delivers them
  if (windowPresents()) window_->update();
  else flushWithoutFrames();
}

void QuickFrameClock::setHoldForFirstFrame(bool hold) {
  if (holdForFirstFrame_ == hold) return;
  holdForFirstFrame_ = hold;
  if (!hold && (!current_.empty() || !next_.empty())) request();
}

void QuickFrameClock::onFrameSwapped() {
  // Both queues are shifted before the callbacks run, so one that asks for another frame joins the
  // new queue instead of altering the vector being iterated.
  auto due = std::move(current_);
  current_ = std::move(next_);
  next_.clear();
  if (!current_.empty() && window_) window_->update();
  for (auto& fn : due) fn();
}

void QuickFrameClock::flushWithoutFrames() {
  if (flushQueued_) return;
  flushQueued_ = true;
  QTimer::singleShot(16, this, [this] {
    flushQueued_ = false;
    if (windowPresents()) return;  // frames resumed: they deliver the callbacks
    onFrameSwapped();
    if (!current_.empty()) flushWithoutFrames();
  });
}

}  // namespace vosk
