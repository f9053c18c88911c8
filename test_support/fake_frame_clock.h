#pragma once
#include <functional>
#include <vector>

#include "app/foundation/ui_host.h"

namespace vosk::test {

// A FrameClock that the test drives: endFrame() runs the "after the current frame" callbacks
// and makes the "after the next frame" ones current. Installs itself while a Scope lives.
class FakeFrameClock final : public FrameClock {
 public:
  ~FakeFrameClock() override;
  void afterCurrentFrame(std::function<void()> fn) override { current_.push_back(std::move(fn)); }
  void afterNextFrame(std::function<void()> fn) override { next_.push_back(std::move(fn)); }

  // Ends one frame; returns how many callbacks ran.
  int endFrame();
  // Ends frames until no callback is pending (bounded).
  void settle(int maxFrames = 10);
  int pending() const { return static_cast<int>(current_.size() + next_.size()); }

  class Scope {
   public:
    explicit Scope(FakeFrameClock& clock) { FrameClock::setInstance(&clock); }
    ~Scope() { FrameClock::setInstance(nullptr); }
  };

 private:
  std::vector<std::function<void()>> current_, next_;
};

}  // namespace vosk::test
