#include "app/service/data/shared_refresh.h"

#include "app/foundation/clock.h"

namespace vosk {

namespace {
template <typename Done>
QCoro::Task<Done> runLoad(std::function<QCoro::Task<void>()> load) {
  try {
    co_await load();
  } catch (...) {
    // Each service logs its own failures; a stray one must not reach the waiters.
  }
  co_return Done{};
}
}  // namespace

QCoro::Task<void> SharedRefresh::run(std::function<QCoro::Task<void>()> load) {
  const qint64 now = Clock::instance().monotonicMs();
  if (!running() || now - startedMono_ >= kShareMs) {
    pending_ = SharedTask<Done>::start(runLoad<Done>(std::move(load)));
    startedMono_ = now;
  }
  auto pending = pending_;
  co_await pending->wait();
}

void SharedRefresh::reset() {
  pending_.reset();
  startedMono_ = 0;
}

}  // namespace vosk
