/*
 * Lets an asynchronous action run only when no earlier one is running and the interval has passed.
 * tap wraps a QML callback as such an action and hands it to onTap, which keeps the busy flag and
 * the time of the last accepted tap.
 */
#include "app/shell/components/refresh_icon_button_controller.h"

#include <QDebug>
#include <QJSEngine>

#include "app/foundation/clock.h"
#include "app/shell/common/js_async.h"

namespace vosk {

RefreshIconButtonController::RefreshIconButtonController(QObject* parent)
    : QObject(parent), alive_(std::make_shared<bool>(true)) {}

RefreshIconButtonController::~RefreshIconButtonController() { *alive_ = false; }

void RefreshIconButtonController::setMinIntervalMs(int ms) {
  if (ms == minIntervalMs_) return;
  minIntervalMs_ = ms;
  emit minIntervalMsChanged();
}

void RefreshIconButtonController::setRefreshing(bool refreshing) {
  if (refreshing == refreshing_) return;
  refreshing_ = refreshing;
  emit refreshingChanged();
}

QCoro::Task<bool> RefreshIconButtonController::onTap(std::function<QCoro::Task<void>()> action) {
  if (refreshing_) co_return false;
  const qint64 now = Clock::instance().nowMs();
  // With 60000 ms, a tap accepted at 100000 blocks one at 130000 but not one at 160000. A refused
  // tap leaves lastTapMs_ alone, so it does not prolong the wait.
  if (now - lastTapMs_ < minIntervalMs_) co_return false;
  lastTapMs_ = now;
  setRefreshing(true);
  // This copy outlives the object if it is destroyed during the await; members are touched
  // afterwards only while it reads true.
  auto alive = alive_;
  try {
    co_await action();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[refresh] failed:" << e.what();
    if (*alive) lastTapMs_ = 0;
  } catch (...) {
    if (*alive) lastTapMs_ = 0;
  }
  if (*alive) setRefreshing(false);
  co_return true;
}

void RefreshIconButtonController::tap(const QJSValue& callback) {
  QJSEngine* engine = qjsEngine(this);
  onTap([engine, callback] { return runJsAction(engine, callback); });
}

}  // namespace vosk
