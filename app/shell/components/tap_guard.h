#pragma once
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <functional>

namespace vosk {

// Guards against double taps. The application-wide form lets one guarded action run per
// frame; an instance (one per control or list tile) stays closed until the frame after its
// synchronous action, or until its asynchronous action ends. Frames come from FrameClock.
class TapGuard : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  explicit TapGuard(QObject* parent = nullptr);
  ~TapGuard() override;

  // Runs `action` unless a guarded action already ran in the current frame. Returns whether it ran.
  static bool run(const std::function<void()>& action);
  static bool frameLocked();

  bool busy() const { return busy_; }

  // Ignored while busy; otherwise runs the action and stays busy until after the next frame,
  // also when the action throws (the exception continues to the caller). Returns whether it ran.
  bool runSync(const std::function<void()>& action);
  // Ignored while busy (returns at once); otherwise busy until the action ends. A failure
  // clears busy and continues to the caller.
  QCoro::Task<void> runAsync(std::function<QCoro::Task<void>()> action);

  // QML forms of the three guards. A JavaScript error thrown by the callback is rethrown.
  Q_INVOKABLE bool runOncePerFrame(const QJSValue& callback);
  Q_INVOKABLE bool runGuarded(const QJSValue& callback);
  // Waits for a thenable the callback returns; failures are logged, not rethrown.
  Q_INVOKABLE void runGuardedAsync(const QJSValue& callback);

 signals:
  void busyChanged();

 private:
  void setBusy(bool busy);
  bool callJs(QJSValue callback);

  bool busy_ = false;
  std::shared_ptr<bool> alive_;
};

}  // namespace vosk
