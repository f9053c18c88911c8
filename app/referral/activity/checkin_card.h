#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"

namespace vosk {

class CheckinService;
class UserService;

// The daily check-in tile of the activity sheet: why it cannot be used when it cannot, and the
// check-in itself with its reward dialog.
class CheckinCard : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  // "spinner", "doneChip", "disabledChip", "needPlanChip" or "chevron".
  Q_PROPERTY(QString trailing READ trailing NOTIFY changed)
  Q_PROPERTY(QString chipText READ chipText NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
 public:
  CheckinCard(CheckinService* checkins, UserService* users, QObject* parent = nullptr);

  // A plan is held: a subscription with a plan whose expiry (the subscription's, else the
  // user record's) is absent, not positive or not yet reached.
  static bool hasActivePlan(const Subscription* subscription, const UserInfo* user, qint64 nowSeconds);

  bool waiting() const;
  bool disabled() const;
  bool done() const;
  bool noPlan() const;
  bool busy() const;
  bool enabled() const { return !waiting() && !disabled() && !done() && !noPlan() && !busy(); }
  QString trailing() const;
  QString chipText() const;
  QString subtitle() const;

  Q_INVOKABLE void tap();
  QCoro::Task<void> onTap();

 signals:
  void changed();

 private:
  QPointer<CheckinService> checkins_;
  QPointer<UserService> users_;
};

}  // namespace vosk
