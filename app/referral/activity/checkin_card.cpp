/*
 * Derives the state of the check-in tile from the check-in and user services each time it is read,
 * keeping no copy of its own. The service signals connected here are all forwarded to the single
 * changed signal, which makes bound properties read again. A tap that passes enabled() starts
 * onTap as a detached task, which performs the check-in and then shows its reward.
 */
#include "app/referral/activity/checkin_card.h"

#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/referral/activity/checkin_format.h"
#include "app/referral/activity/reward_dialog.h"
#include "app/service/data/checkin_service.h"
#include "app/service/data/user_service.h"
#include "app/referral/referral_errors.h"

namespace vosk {
namespace {
QString textOf(const char* key) { return TextLookup::text(QString::fromLatin1(key)); }
}  // namespace

// Either service may be null. Without the check-in service the tile reads as waiting, and without
// the user service no subscription is found, so noPlan() is true.
CheckinCard::CheckinCard(CheckinService* checkins, UserService* users, QObject* parent)
    : QObject(parent), checkins_(checkins), users_(users) {
  if (checkins) {
    connect(checkins, &CheckinService::statusChanged, this, &CheckinCard::changed);
    connect(checkins, &CheckinService::loadingChanged, this, &CheckinCard::changed);
    connect(checkins, &CheckinService::loadedChanged, this, &CheckinCard::changed);
    connect(checkins, &CheckinService::checkingInChanged, this, &CheckinCard::changed);
  }
  if (users) {
    connect(users, &UserService::userChanged, this, &CheckinCard::changed);
    connect(users, &UserService::subscriptionChanged, this, &CheckinCard::changed);
  }
}

// At time 1000, an expiry of 900 means no plan, while 1000, 0 or no expiry at all means an active
// one. The user record's expiry is consulted only when the subscription has none.
bool CheckinCard::hasActivePlan(const Subscription* subscription, const UserInfo* user, qint64 nowSeconds) {
  if (!subscription || !subscription->planId) return false;
  std::optional<qint64> expiry = subscription->expiredAt;
  if (!expiry && user) expiry = user->expiredAt;
  if (!expiry) return true;
  return !(*expiry > 0 && *expiry < nowSeconds);
}

bool CheckinCard::waiting() const { return !checkins_ || checkins_->loading() || !checkins_->loaded(); }
// waiting() must be tested first: it is true for a null service, which keeps the dereference after
// it from being reached.
bool CheckinCard::disabled() const { return !waiting() && !checkins_->status().enable; }
bool CheckinCard::done() const { return checkins_ && checkins_->status().checkedInToday; }
bool CheckinCard::busy() const { return checkins_ && checkins_->checkingIn(); }

bool CheckinCard::noPlan() const {
  const Subscription* subscription = users_ ? users_->subscription().get() : nullptr;
  const UserInfo* user = users_ ? users_->user().get() : nullptr;
  // The clock gives milliseconds, while hasActivePlan compares seconds.
  return !hasActivePlan(subscription, user, Clock::instance().nowMs() / 1000);
}

// The order sets the priority: loading hides everything else, a finished check-in wins over a
// disabled feature, and a missing plan wins over a check-in in progress.
QString CheckinCard::trailing() const {
  if (waiting()) return QStringLiteral("spinner");
  if (disabled() || done()) return done() ? QStringLiteral("doneChip") : QStringLiteral("disabledChip");
  if (noPlan()) return QStringLiteral("needPlanChip");
  if (busy()) return QStringLiteral("spinner");
  return QStringLiteral("chevron");
}

QString CheckinCard::chipText() const {
  const QString t = trailing();
  if (t == QLatin1String("doneChip")) return textOf("activity.checkin.doneChip");
  if (t == QLatin1String("disabledChip")) return textOf("activity.checkin.disabledChip");
  if (t == QLatin1String("needPlanChip")) return textOf("activity.checkin.needPlanChip");
  return QString();
}

QString CheckinCard::subtitle() const {
  if (waiting()) return textOf("activity.checkin.subtitle");
  if (!checkins_->status().enable) return textOf("activity.checkin.disabled");
  if (checkins_->status().checkedInToday) return textOf("activity.checkin.doneToday");
  if (noPlan()) return textOf("activity.checkin.needPlan");
  return textOf("activity.checkin.subtitle");
}

void CheckinCard::tap() {
  if (!enabled()) return;
  detachTask(onTap(), QStringLiteral("check-in"));
}

QCoro::Task<void> CheckinCard::onTap() {
  if (!checkins_) co_return;
  // The card can be destroyed while checkIn is awaited. The QPointer then turns null, and it lives
  // in the coroutine frame, so it can still be tested afterwards.
  QPointer<CheckinCard> self(this);
  std::optional<CheckinReward> reward;
  try {
    reward = co_await checkins_->checkIn();
  } catch (...) {
    ReferralErrors::showError(std::current_exception());
    co_return;
  }
  // The card left the screen meanwhile: the day is done, without a dialog.
  if (!reward || !self) co_return;
  QList<RewardDialogItem> items;
  // Only positive parts get a row. 512 MB with 0 minutes gives one row, and with both at zero the
  // list stays empty and the dialog falls back to its rewardNone text.
  if (reward->trafficMb > 0)
    items << RewardDialogItem{QStringLiteral("bolt"), textOf("activity.checkin.rewardTraffic.label"),
                              QStringLiteral("+") + CheckinFormat::traffic(reward->trafficMb), QStringLiteral("primary")};
  if (reward->expireMinutes > 0)
    items << RewardDialogItem{QStringLiteral("clock"), textOf("activity.checkin.rewardExpire.label"),
                              QStringLiteral("+") + CheckinFormat::duration(reward->expireMinutes), QStringLiteral("accent")};
  co_await ActivityRewardDialog::show(textOf("activity.checkin.rewardNone"), std::move(items), textOf("activity.checkin.rewardSubtitle"),
                                      textOf("activity.checkin.rewardTitle"));
}

}  // namespace vosk
