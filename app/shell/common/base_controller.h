#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

namespace vosk {

// Base of page controllers: an observable busy flag and the container's lifecycle hook.
class BaseController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  explicit BaseController(QObject* parent = nullptr) : QObject(parent) {}

  bool busy() const { return busy_; }
  void setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit busyChanged();
  }

  // Busy while the action runs; the result or the failure goes to the caller. A second call
  // while busy is not refused: the screens disable their buttons on `busy` instead.
  template <typename T>
  QCoro::Task<T> runBusy(std::function<QCoro::Task<T>()> action) {
    // The page may close (and its controller go) while the action is still out.
    QPointer<BaseController> self(this);
    setBusy(true);
    try {
      if constexpr (std::is_void_v<T>) {
        co_await action();
        if (self) setBusy(false);
        co_return;
      } else {
        T value = co_await action();
        if (self) setBusy(false);
        co_return value;
      }
    } catch (...) {
      if (self) setBusy(false);
      throw;
    }
  }

  // Called by the screen or route binding that uses the controller; the first call runs
  // onOpen, later ones do nothing.
  Q_INVOKABLE void open() {
    if (opened_) return;
    opened_ = true;
    onOpen();
  }
  bool opened() const { return opened_; }

  // Called by the owner (route binding, container) when the controller is closed.
  virtual void onClose() {}

 signals:
  void busyChanged();

 private:
  bool busy_ = false;
  bool opened_ = false;

 protected:
  // The first use of the controller.
  virtual void onOpen() {}
};

}  // namespace vosk
