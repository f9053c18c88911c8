#pragma once
#include <coroutine>
#include <memory>
#include <optional>

namespace vosk {

// A one-shot result that a coroutine can await: the dialog and sheet hosts complete it when
// their route closes. Completing twice keeps the first value; a completion that was never
// awaited simply holds its value.
template <typename T>
class Completion {
 public:
  Completion() : state_(std::make_shared<State>()) {}

  void complete(T value) const {
    if (state_->value) return;
    state_->value.emplace(std::move(value));
    if (auto h = std::exchange(state_->waiter, nullptr)) h.resume();
  }
  bool isCompleted() const { return state_->value.has_value(); }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<typename Completion::State> state;
      bool await_ready() const noexcept { return state->value.has_value(); }
      void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
      T await_resume() { return *state->value; }
    };
    return Awaiter{state_};
  }

 private:
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vosk
