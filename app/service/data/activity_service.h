#pragma once
#include "app/foundation/session_ports.h"
#include "app/service/models/activity.h"
#include "app/service/models/activity_grant.h"
#include "app/service/models/checkin_status.h"
#include "app/service/data/activity_repository.h"
#include "app/service/data/shared_refresh.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace vosk {

class LocalStorage;

// The activity centre's running activities and the first page of the user's reward grants.
// A load is all or nothing: both requests must succeed for either list to change.
class ActivityService : public QObject, public AccountResetAt<AccountResetSlot::activityService> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
 public:
  ActivityService(ActivityRepository repository, LocalStorage* storage, QObject* parent = nullptr);

  const QList<Activity>& activities() const { return activities_; }
  const QList<ActivityGrant>& grants() const { return grants_; }
  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }
  const std::optional<QString>& error() const { return error_; }
  QString errorText() const { return error_.value_or(QString()); }
  ActivityRepository& repository() { return repository_; }

  // Called after every successful load so that newly granted rewards can be celebrated.
  void setRewardNotice(std::function<void(ActivityService&)> notice) { rewardNotice_ = std::move(notice); }

  QCoro::Task<void> refresh();  // never fails
  QCoro::Task<void> refreshAll();
  void resetForLogout() override;

  // The pushed "activity_reward" event: refreshes the activities and the user's data.
  static void onRewardEvent();

 signals:
  void activitiesChanged();
  void grantsChanged();
  void loadingChanged();
  void loadedChanged();
  void errorChanged();

 private:
  void setLoading(bool value);
  void setError(std::optional<QString> error);

  ActivityRepository repository_;
  LocalStorage* storage_;
  SharedRefresh refresh_;
  QList<Activity> activities_;
  QList<ActivityGrant> grants_;
  bool loading_ = false;
  bool loaded_ = false;
  std::optional<QString> error_;
  int generation_ = 0;
  std::function<void(ActivityService&)> rewardNotice_;
};

}  // namespace vosk
