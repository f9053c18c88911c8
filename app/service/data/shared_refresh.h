#pragma once
#include "app/service/shared_task.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace vosk {

// The refresh discipline of the per-account data services: a load that started less than
// 30 s ago and has not ended is shared by every caller; after that (or once it ended) the next
// call starts a new one. The sign-out reset forgets the running load, so the next call after a
// sign-out never joins a load of the previous account.
class SharedRefresh {
 public:
  static constexpr qint64 kShareMs = 30'000;

  // Joins the running load or starts load(). Completes when that load ends; never throws
  // (the load is expected to handle its own failures; one that throws anyway ends quietly).
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> load);
  void reset();
  bool running() const { return pending_ && !pending_->done(); }

 private:
  struct Done {};
  std::shared_ptr<SharedTask<Done>> pending_;
  qint64 startedMono_ = 0;
};

}  // namespace vosk
