#pragma once
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>

namespace vosk {

class HomeController;

// The refresh entry of the home top bar: one full refresh per minute at most. Unlike the other
// refresh controls a failed refresh keeps the throttle (its toast already told the user), and
// a success is confirmed with "home.refreshDone".
class HomeRefreshEntry : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* home READ homeObject WRITE setHomeObject NOTIFY homeChanged)
  Q_PROPERTY(bool spinning READ spinning NOTIFY spinningChanged)
 public:
  static constexpr qint64 kMinIntervalMs = 60'000;

  explicit HomeRefreshEntry(QObject* parent = nullptr);
  ~HomeRefreshEntry() override;

  QObject* homeObject() const;
  void setHomeObject(QObject* home);
  bool spinning() const { return spinning_; }

  // Returns whether the tap was accepted.
  QCoro::Task<bool> onTap();
  Q_INVOKABLE void tap();

 signals:
  void homeChanged();
  void spinningChanged();

 private:
  void setSpinning(bool spinning);
  QPointer<HomeController> home_;
  bool spinning_ = false;
  qint64 lastTapMs_ = 0;
  std::shared_ptr<bool> alive_;
};

}  // namespace vosk
