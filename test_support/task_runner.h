#pragma once
// Drives QCoro tasks from tests. Debian's QCoro 0.8 hangs in QCoro::waitFor when an awaited
// task throws after suspending, so every task is awaited inside a wrapper coroutine that
// catches there; the result or the exception is handed back outside the coroutine.
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vosk::test {

struct Unit {};

template <typename T>
struct TaskState {
  bool done = false;
  std::optional<std::conditional_t<std::is_void_v<T>, Unit, T>> value;
  std::exception_ptr error;
};

namespace detail {
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state->value.emplace();
    } else {
      state->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    state->error = std::current_exception();
  }
  state->done = true;
}

// Processes events until done() or the real-time guard runs out; returns done().
bool spinUntil(const std::function<bool()>& done, int guardMs);
}  // namespace detail

// A started task whose completion the test checks while it drives a FakeClock.
template <typename T>
class TaskProbe {
 public:
  explicit TaskProbe(QCoro::Task<T> task)
      : state_(std::make_shared<TaskState<T>>()), wrapper_(detail::capture<T>(std::move(task), state_)) {}
  bool done() const { return state_->done; }
  bool failed() const { return state_->done && state_->error; }
  // The result; rethrows the task's exception. Fails the test when the task has not finished.
  auto get() {
    if (!state_->done) throw std::logic_error("task has not finished");
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (std::is_void_v<T>) return;
    else return std::move(*state_->value);
  }
  std::exception_ptr error() const { return state_->error; }

 private:
  std::shared_ptr<TaskState<T>> state_;
  QCoro::Task<void> wrapper_;
};

// Runs a task to completion on the event loop and returns its result or rethrows.
// guardMs bounds real waiting (for loopback I/O); it is a safety net, not a test timer.
template <typename T>
auto runTask(QCoro::Task<T> task, int guardMs = 20000) {
  TaskProbe<T> probe(std::move(task));
  if (!detail::spinUntil([&] { return probe.done(); }, guardMs))
    throw std::runtime_error("runTask: task did not finish within the guard time");
  return probe.get();
}

}  // namespace vosk::test
