#pragma once
// Bounds how long a coroutine waits for a task, on the injected Clock (so tests drive the limit
// with FakeClock). The task itself is not stopped by the limit: it keeps running detached and its
// late result is dropped. Callers that must keep a late result from taking effect pass a
// cancellation flag to the task and set it from onTimeout.
#include "app/foundation/async_result.h"
#include "app/foundation/clock.h"
#include "app/foundation/timeout_exception.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace vosk {

namespace detail {
template <typename T>
QCoro::Task<void> forwardInto(QCoro::Task<T> task, AsyncResult<T> result) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      result.set();
    } else {
      result.set(co_await std::move(task));
    }
  } catch (...) {
    result.fail(std::current_exception());
  }
}
}  // namespace detail

// Awaits task for at most limitMs; then fails with TimeoutException("<what> timed out after <n> ms")
// after calling onTimeout (when given).
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, qint64 limitMs, QString what = QStringLiteral("operation"),
                           std::function<void()> onTimeout = {}) {
  AsyncResult<T> result;
  Clock& clock = Clock::instance();
  TimerHandle timer = clock.schedule(limitMs, nullptr, [result, limitMs, what, onTimeout]() mutable {
    if (result.isDone()) return;
    if (onTimeout) onTimeout();
    result.fail(std::make_exception_ptr(TimeoutException(what, limitMs)));
  });
  {
    // Dropping the task handle leaves the coroutine running; it frees itself when it ends.
    QCoro::Task<void> forwarder = detail::forwardInto<T>(std::move(task), result);
  }
  try {
    if constexpr (std::is_void_v<T>) {
      co_await result;
      timer.cancel();
    } else {
      T value = co_await result;
      timer.cancel();
      co_return value;
    }
  } catch (...) {
    timer.cancel();
    throw;
  }
}

}  // namespace vosk
