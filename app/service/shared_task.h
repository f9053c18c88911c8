#pragma once
#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vosk {

// One asynchronous operation whose outcome several callers await: each waiter gets the same
// value or the same failure. The operation runs to its end even when nobody waits any more.
template <typename T>
class SharedTask : public std::enable_shared_from_this<SharedTask<T>> {
 public:
  // Starts the task; onDone runs once it has finished, before the waiters resume.
  static std::shared_ptr<SharedTask> start(QCoro::Task<T> task, std::function<void()> onDone = {}) {
    auto shared = std::shared_ptr<SharedTask>(new SharedTask);
    shared->onDone_ = std::move(onDone);
    // The driver frees itself when it ends; it holds the shared state until then.
    QCoro::Task<void> driver = drive(std::move(task), shared);
    Q_UNUSED(driver);
    return shared;
  }

  bool done() const { return done_; }

  // Awaits the outcome (throws the operation's failure).
  QCoro::Task<T> wait() {
    auto self = this->shared_from_this();
    if (!self->done_) co_await Awaiter{self.get()};
    if (self->error_) std::rethrow_exception(self->error_);
    co_return T(*self->value_);  // a copy for each waiter (QCoro 0.8 moves from a returned lvalue)
  }

 private:
  SharedTask() = default;

  struct Awaiter {
    SharedTask* task;
    bool await_ready() const noexcept { return task->done_; }
    void await_suspend(std::coroutine_handle<> handle) { task->waiters_.push_back(handle); }
    void await_resume() const noexcept {}
  };

  static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<SharedTask> self) {
    try {
      self->value_.emplace(co_await std::move(task));
    } catch (...) {
      self->error_ = std::current_exception();
    }
    self->done_ = true;
    if (self->onDone_) {
      auto onDone = std::move(self->onDone_);
      onDone();
    }
    auto waiters = std::move(self->waiters_);
    self->waiters_.clear();
    for (auto handle : waiters) handle.resume();
  }

  bool done_ = false;
  std::optional<T> value_;
  std::exception_ptr error_;
  std::vector<std::coroutine_handle<>> waiters_;
  std::function<void()> onDone_;
};

}  // namespace vosk
