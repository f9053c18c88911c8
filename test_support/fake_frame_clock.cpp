/*
 * Runs queued callbacks one frame at a time.
 */
#include "test_support/fake_frame_clock.h"

namespace vosk::test {

FakeFrameClock::~FakeFrameClock() {
  if (&FrameClock::instance() == this) FrameClock::setInstance(nullptr);
}

int FakeFrameClock::endFrame() {
  // Both lists move on before anything runs, so callbacks queued by a callback wait for a later
  // endFrame().
  auto due = std::move(current_);
  current_ = std::move(next_);
  next_.clear();
  for (auto& fn : due) fn();
  return static_cast<int>(due.size());
}

void FakeFrameClock::settle(int maxFrames) {
  for (int i = 0; i < maxFrames && pending() > 0; ++i) endFrame();
}

}  // namespace vosk::test
