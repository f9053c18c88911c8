#pragma once
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <functional>

namespace vosk {

// The header refresh icon: ignored while its refresh runs and within the interval (60 s)
// after the last accepted tap; a failure is swallowed and re-arms the button at once.
class RefreshIconButtonController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
  Q_PROPERTY(int minIntervalMs READ minIntervalMs WRITE setMinIntervalMs NOTIFY minIntervalMsChanged)

 public:
  explicit RefreshIconButtonController(QObject* parent = nullptr);
  ~RefreshIconButtonController() override;

  bool refreshing() const { return refreshing_; }
  int minIntervalMs() const { return minIntervalMs_; }
  void setMinIntervalMs(int ms);
  qint64 lastTapMs() const { return lastTapMs_; }

  // Returns whether the tap was accepted (the action ran).
  QCoro::Task<bool> onTap(std::function<QCoro::Task<void>()> action);
  Q_INVOKABLE void tap(const QJSValue& callback);

 signals:
  void refreshingChanged();
  void minIntervalMsChanged();

 private:
  void setRefreshing(bool refreshing);
  bool refreshing_ = false;
  qint64 lastTapMs_ = 0;
  int minIntervalMs_ = 60'000;
  std::shared_ptr<bool> alive_;
};

}  // namespace vosk
