/*
 * Accepts or drops refresh requests by elapsed time and exposes a flag while one is running. QML
 * enters through refresh(), which starts a detached coroutine around onRefresh(); C++ callers can
 * await onRefresh() directly. The destructor writes false through the shared alive_ pointer, and a
 * coroutine that resumes later checks its own copy before it touches members.
 */
#include "app/shell/components/refresh_wrapper_controller.h"

#include <QDebug>
#include <QJSEngine>

#include "app/foundation/clock.h"
#include "app/shell/common/js_async.h"

namespace vosk {

RefreshWrapperController::RefreshWrapperController(QObject* parent)
    : QObject(parent), alive_(std::make_shared<bool>(true)) {}

RefreshWrapperController::~RefreshWrapperController() { *alive_ = false; }

void RefreshWrapperController::setMinIntervalMs(int ms) {
  if (ms == minIntervalMs_) return;
  minIntervalMs_ = ms;
  emit minIntervalMsChanged();
}

void RefreshWrapperController::setRefreshing(bool refreshing) {
  if (refreshing == refreshing_) return;
  refreshing_ = refreshing;
  emit refreshingChanged();
}

QCoro::Task<void> RefreshWrapperController::onRefresh(std::function<QCoro::Task<void>()> action) {
  const qint64 now = Clock::instance().nowMs();
  // With the default 60000 ms, a refresh accepted at 100000 drops calls up to 159999; at 160000
  // the difference equals the interval and the call passes.
  if (now - lastRefreshMs_ < minIntervalMs_) co_return;
  // Stamped before the action starts, so a pull made while it runs is already measured against
  // this one.
  lastRefreshMs_ = now;
  // A local copy, because alive_ itself is gone if the object is destroyed while the action is
  // suspended.
  auto alive = alive_;
  setRefreshing(true);
  try {
    co_await action();
  } catch (...) {
    if (*alive) {
      lastRefreshMs_ = 0;
      setRefreshing(false);
    }
    throw;
  }
  if (*alive) setRefreshing(false);
}

void RefreshWrapperController::refresh(const QJSValue& callback) {
  QJSEngine* engine = qjsEngine(this);
  // Everything is passed as a parameter, not captured: parameters are copied into the coroutine
  // frame, while captures would die with the temporary lambda at the first suspension.
  [](RefreshWrapperController* self, QJSEngine* engine, QJSValue cb, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
    try {
      co_await self->onRefresh([engine, cb] { return runJsAction(engine, cb); });
    } catch (const std::exception& e) {
      qWarning().noquote() << "[refresh] failed:" << e.what();
      if (*alive) emit self->refreshFailed(QString::fromUtf8(e.what()));
    }
  }(this, engine, callback, alive_);
}

}  // namespace vosk
