/*
 * Finds granted rewards with ids above the account's stored mark and shows them together in one
 * dialog. showArrivedFromRegistry looks up the store and user, then showArrived filters the
 * grants, compares them with the mark and starts celebrate as a detached task. A process-wide flag
 * keeps a second dialog from opening until the first has closed.
 */
#include "app/referral/activity/reward_notice.h"

#include <algorithm>

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/referral/activity/activity_presenter.h"
#include "app/referral/activity/reward_dialog.h"
#include "app/service/data/activity_service.h"
#include "app/service/data/user_service.h"

namespace vosk {
namespace {

// Set by showArrived and cleared by celebrate after the dialog closes; it is shared by all
// accounts.
bool g_celebrating = false;

QCoro::Task<void> celebrate(QList<RewardDialogItem> items, QString subtitle) {
  const QString generic = TextLookup::text(QStringLiteral("activity.center.rewardArrived.generic"));
  co_await ActivityRewardDialog::show(generic, std::move(items), std::move(subtitle),
                                      TextLookup::text(QStringLiteral("activity.center.rewardArrived.title")));
  g_celebrating = false;
}

}  // namespace

QString RewardNotice::markKey(const QString& uuid) { return QString::fromLatin1(kMarkKey) + QLatin1Char('.') + uuid; }
QString RewardNotice::markSetKey(const QString& uuid) { return QString::fromLatin1(kMarkSetKey) + QLatin1Char('.') + uuid; }
bool RewardNotice::celebrating() { return g_celebrating; }

void RewardNotice::showArrivedFromRegistry(ActivityService& service) {
  auto& registry = ServiceRegistry::instance();
  auto* storage = registry.find<LocalStorage>();
  auto* users = registry.find<UserService>();
  // Nothing is read or marked until both services are registered and a user is loaded.
  if (!storage || !users || !users->user()) return;
  showArrived(service, *storage, users->user()->uuid);
}

void RewardNotice::showArrived(ActivityService& service, LocalStorage& storage, const QString& uuid) {
  // Without an account to keep the mark for, the next refresh looks again.
  if (uuid.isEmpty() || g_celebrating) return;
  QList<ActivityGrant> granted;
  for (const ActivityGrant& g : service.grants())
    if (g.status == ActivityGrantStatus::granted) granted << g;
  if (granted.isEmpty()) return;
  qint64 maxId = 0;
  for (const ActivityGrant& g : granted) maxId = std::max(maxId, g.id);
  // The separate flag tells "never looked" apart from a stored mark of 0, because a missing mark
  // also reads as 0.
  const bool set = storage.readBool(markSetKey(uuid), false);
  const qint64 mark = storage.readInt(markKey(uuid), 0);
  // Writes the highest id of all granted rewards, not just the displayed ones, so grants of
  // unknown kind are passed over for good.
  const auto writeMark = [&] {
    detachTask(storage.write(markKey(uuid), maxId), QStringLiteral("reward mark"));
    detachTask(storage.write(markSetKey(uuid), true), QStringLiteral("reward mark"));
  };
  if (!set) {
    // The first look on this installation: what was granted before is taken as seen.
    writeMark();
    return;
  }
  if (maxId <= mark) return;
  QList<ActivityGrant> fresh;
  for (const ActivityGrant& g : granted)
    if (g.id > mark) fresh << g;
  // Rows run from the lowest id up: with a mark of 5, ids 9, 3 and 7 are shown as 7, then 9.
  std::sort(fresh.begin(), fresh.end(), [](const ActivityGrant& a, const ActivityGrant& b) { return a.id < b.id; });
  QList<RewardDialogItem> items;
  for (const ActivityGrant& g : fresh)
    if (g.reward.kind != ActivityRewardKind::unknown) items << ActivityPresenter::rewardItem(g);
  // The new grants are all of unknown kind, so there is nothing to show, and moving the mark saves
  // examining them again.
  if (items.isEmpty()) {
    writeMark();
    return;
  }
  // No screen to celebrate on: the mark stays, and the rewards are shown another time.
  if (!UiHost::instance().hasNavigator()) return;
  // The activity is named only when there is exactly one new grant. The count includes unknown
  // kinds, so one displayed row can still get the generic subtitle.
  const QString name = fresh.size() == 1 ? fresh.first().activityName.value_or(QString()) : QString();
  const QString subtitle = name.isEmpty()
                               ? TextLookup::text(QStringLiteral("activity.center.rewardArrived.generic"))
                               : TextLookup::text(QStringLiteral("activity.center.rewardArrived.subtitle"), {{QStringLiteral("name"), name}});
  // Must be set before the task starts: celebrate runs at once and may finish without waiting, and
  // setting the flag afterwards would then leave it on and block later dialogs.
  g_celebrating = true;
  // The dialog opens before the task first waits; only then does the mark move on.
  detachTask(celebrate(std::move(items), subtitle), QStringLiteral("reward dialog"));
  writeMark();
}

}  // namespace vosk
