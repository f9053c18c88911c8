#pragma once
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vosk {

// A one-shot result that coroutines can co_await: the first set() or fail() wins, later ones are
// ignored. Copies share the state, so a timer callback, a worker's completion and the waiting
// coroutine can each hold one. Waiters are resumed synchronously inside set()/fail(), so the
// caller of set()/fail() must not touch state the waiters may change afterwards.
template <typename T>
class AsyncResult {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

  struct State {
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

 public:
  AsyncResult() : state_(std::make_shared<State>()) {}

  bool isDone() const { return state_->done; }

  template <typename U = T>
    requires(!std::is_void_v<U>)
  bool set(U value) {
    if (state_->done) return false;
    state_->value.emplace(std::move(value));
    return finish();
  }

  template <typename U = T>
    requires std::is_void_v<U>
  bool set() {
    if (state_->done) return false;
    state_->value.emplace(true);
    return finish();
  }

  bool fail(std::exception_ptr error) {
    if (state_->done) return false;
    state_->error = std::move(error);
    return finish();
  }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    T await_resume() {
      if (state->error) std::rethrow_exception(state->error);
      if constexpr (std::is_void_v<T>) return;
      else if constexpr (std::is_copy_constructible_v<T>) return *state->value;
      else return std::move(*state->value);  // a move-only value goes to its one waiter
    }
  };
  Awaiter operator co_await() const noexcept { return Awaiter{state_}; }

 private:
  bool finish() {
    state_->done = true;
    // Keep the state alive while waiters run: one of them may drop the last other copy.
    auto keep = state_;
    auto waiters = std::move(keep->waiters);
    keep->waiters.clear();
    for (auto handle : waiters) handle.resume();
    return true;
  }

  std::shared_ptr<State> state_;
};

}  // namespace vosk
