#pragma once
// Wakes the platform thread so it drains queued work: a posted window message on Windows, any
// callback (the glue's queued invocation) elsewhere. Wake is callable from any thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "runner/platform/window_messages.h"

namespace vosk::platform {

class Waker {
 public:
  virtual ~Waker() = default;
  virtual bool Wake() = 0;
};

class CallbackWaker : public Waker {
 public:
  explicit CallbackWaker(std::function<void()> wake) : wake_(std::move(wake)) {}
  bool Wake() override {
    if (!wake_) return false;
    wake_();
    return true;
  }

 private:
  std::function<void()> wake_;
};

// PostMessageW(window, message, 0, 0). Null where there are no native windows.
std::unique_ptr<Waker> MakeWindowMessageWaker(NativeWindow window, std::uint32_t message = kWmAppWake);

}  // namespace vosk::platform
