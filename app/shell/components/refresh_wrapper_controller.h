#pragma once
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <functional>

namespace vosk {

// The pull-to-refresh rule of list screens: one accepted refresh per interval (60 s); a failed
// refresh re-arms at once. Time comes from vosk::Clock.
class RefreshWrapperController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
  Q_PROPERTY(int minIntervalMs READ minIntervalMs WRITE setMinIntervalMs NOTIFY minIntervalMsChanged)

 public:
  static constexpr int kDefaultIntervalMs = 60'000;
  explicit RefreshWrapperController(QObject* parent = nullptr);
  ~RefreshWrapperController() override;

  bool refreshing() const { return refreshing_; }
  int minIntervalMs() const { return minIntervalMs_; }
  void setMinIntervalMs(int ms);
  qint64 lastRefreshMs() const { return lastRefreshMs_; }

  // Completes at once within the interval; otherwise records the time and awaits the action.
  // A failure resets the time to the epoch and continues to the caller.
  QCoro::Task<void> onRefresh(std::function<QCoro::Task<void>()> action);
  // The QML indicator's handler; a failure is logged (the screen's own error handling shows it).
  Q_INVOKABLE void refresh(const QJSValue& callback);

 signals:
  void refreshingChanged();
  void minIntervalMsChanged();
  void refreshFailed(const QString& message);

 private:
  void setRefreshing(bool refreshing);
  qint64 lastRefreshMs_ = 0;
  int minIntervalMs_ = kDefaultIntervalMs;
  bool refreshing_ = false;
  std::shared_ptr<bool> alive_;
};

}  // namespace vosk
