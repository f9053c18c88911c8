#pragma once
#include "app/foundation/session_ports.h"
#include "app/service/models/activity.h"
#include "app/service/models/activity_grant.h"
#include "app/service/models/checkin_status.h"
#include "app/service/data/checkin_repository.h"
#include "app/service/data/shared_refresh.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

namespace vosk {

// The daily check-in status of the signed-in user.
class CheckinService : public QObject, public AccountResetAt<AccountResetSlot::checkinService> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  Q_PROPERTY(bool checkingIn READ checkingIn NOTIFY checkingInChanged)
 public:
  static constexpr qint64 kRetryMs = 3'000;

  explicit CheckinService(CheckinRepository repository, QObject* parent = nullptr);

  const CheckinStatus& status() const { return status_; }
  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }
  bool checkingIn() const { return checkingIn_; }

  // Today's check-in. Nothing when one is already running; on success the day is marked done
  // locally (the status is not fetched again) and the user's data refreshes in the background.
  // A failure leaves the status as it was and is passed on.
  QCoro::Task<std::optional<CheckinReward>> checkIn();

  QCoro::Task<void> refresh();  // never fails
  QCoro::Task<void> refreshAll();
  void resetForLogout() override;

 signals:
  void statusChanged();
  void loadingChanged();
  void loadedChanged();
  void checkingInChanged();

 private:
  void setLoading(bool value);
  void apply(CheckinStatus status);
  void setCheckingIn(bool value);

  CheckinRepository repository_;
  SharedRefresh refresh_;
  CheckinStatus status_;
  bool loading_ = false;
  bool loaded_ = false;
  bool checkingIn_ = false;
  int generation_ = 0;
};

}  // namespace vosk
