/*
 * Drops repeated taps at two independent levels. run() uses one process-wide flag tied to the
 * current frame, while runSync() and runAsync() share this object's busy_, so each also blocks the
 * other. The QML forms wrap a JavaScript callback and pass it to these three. Work that finishes
 * later checks a copy of alive_ before touching the object.
 */
#include "app/shell/components/tap_guard.h"

#include <QDebug>
#include <QJSEngine>

#include "app/foundation/ui_host.h"
#include "app/shell/common/js_async.h"

namespace vosk {
namespace {
bool g_frameLocked = false;
}

TapGuard::TapGuard(QObject* parent) : QObject(parent), alive_(std::make_shared<bool>(true)) {}

TapGuard::~TapGuard() { *alive_ = false; }

bool TapGuard::frameLocked() { return g_frameLocked; }

bool TapGuard::run(const std::function<void()>& action) {
  if (g_frameLocked) return false;
  g_frameLocked = true;
  // The unlock is scheduled before the action runs, so an action that throws cannot leave the lock
  // closed.
  FrameClock::instance().afterCurrentFrame([] { g_frameLocked = false; });
  action();
  return true;
}

void TapGuard::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit busyChanged();
}

bool TapGuard::runSync(const std::function<void()>& action) {
  if (busy_) return false;
  setBusy(true);
  // Holds its own copy of alive_, so it can still be called if the action destroys this guard; the
  // later callback then does nothing.
  auto release = [this, alive = alive_] {
    FrameClock::instance().afterNextFrame([this, alive] {
      if (*alive) setBusy(false);
    });
  };
  try {
    action();
  } catch (...) {
    release();
    throw;
  }
  release();
  return true;
}

QCoro::Task<void> TapGuard::runAsync(std::function<QCoro::Task<void>()> action) {
  if (busy_) co_return;
  setBusy(true);
  auto alive = alive_;
  try {
    co_await action();
  } catch (...) {
    // Unlike runSync(), this reopens at once, without waiting for a frame.
    if (*alive) setBusy(false);
    throw;
  }
  if (*alive) setBusy(false);
}

bool TapGuard::callJs(QJSValue callback) {
  if (!callback.isCallable()) return false;
  // A JavaScript exception comes back as an error value, not as a C++ exception, so it has to be
  // checked and handed to the engine for the calling script.
  QJSValue result = callback.call();
  if (result.isError()) {
    if (auto* engine = qjsEngine(this)) engine->throwError(result);
    return false;
  }
  return true;
}

bool TapGuard::runOncePerFrame(const QJSValue& callback) {
  // The result says whether the guard let the call through, not whether the callback succeeded.
  return run([&] { callJs(callback); });
}

bool TapGuard::runGuarded(const QJSValue& callback) {
  return runSync([&] { callJs(callback); });
}

void TapGuard::runGuardedAsync(const QJSValue& callback) {
  QJSEngine* engine = qjsEngine(this);
  // Parameters live in the coroutine frame, whereas captures would die with this temporary lambda.
  // self is not used after the await, so no alive check is needed here.
  [](TapGuard* self, QJSEngine* engine, QJSValue cb) -> QCoro::Task<void> {
    try {
      co_await self->runAsync([engine, cb]() { return runJsAction(engine, cb); });
    } catch (const std::exception& e) {
      qWarning().noquote() << "[TapGuard] action failed:" << e.what();
    }
  }(this, engine, callback);
}

}  // namespace vosk
