/*
 * Presents the activity service's list as maps for the view and merges the signals of both
 * services into one changed signal. Nothing is cached: each getter reads the services anew, so a
 * view has to read again after changed. Without an activity service the getters return empty or
 * false values and a refresh does nothing.
 */
#include "app/referral/activity/activity_feed.h"

#include "app/foundation/detached_task.h"
#include "app/referral/activity/activity_presenter.h"
#include "app/service/data/activity_service.h"
#include "app/service/data/user_service.h"

namespace vosk {

ActivityFeed::ActivityFeed(ActivityService* activities, UserService* users, QObject* parent)
    : QObject(parent), activities_(activities), users_(users) {
  if (activities) {
    connect(activities, &ActivityService::activitiesChanged, this, &ActivityFeed::changed);
    connect(activities, &ActivityService::loadingChanged, this, &ActivityFeed::changed);
    connect(activities, &ActivityService::loadedChanged, this, &ActivityFeed::changed);
    connect(activities, &ActivityService::errorChanged, this, &ActivityFeed::changed);
  }
  // The cards are built from the user record too, so a new record makes them stale even when the
  // activities stay the same.
  if (users) connect(users, &UserService::userChanged, this, &ActivityFeed::changed);
}

QVariantList ActivityFeed::cards() const {
  QVariantList out;
  if (!activities_) return out;
  const UserInfo* user = users_ ? users_->user().get() : nullptr;
  int index = 0;
  for (const Activity& a : activities_->activities()) {
    QVariantMap card = ActivityPresenter::card(a, user);
    card.insert(QStringLiteral("index"), index++);
    out << card;
  }
  return out;
}

// The index is a position in the current list, so one taken from older cards may name another
// activity; outside the list the map is empty.
QVariantMap ActivityFeed::detail(int index) const {
  if (!activities_ || index < 0 || index >= activities_->activities().size()) return {};
  return ActivityPresenter::detail(activities_->activities().at(index), users_ ? users_->user().get() : nullptr);
}

bool ActivityFeed::loading() const { return activities_ && activities_->loading(); }
bool ActivityFeed::loaded() const { return activities_ && activities_->loaded(); }
QString ActivityFeed::error() const { return activities_ ? activities_->errorText() : QString(); }

void ActivityFeed::ensureLoaded() {
  if (!activities_ || activities_->loaded() || activities_->loading()) return;
  refresh();
}

void ActivityFeed::refresh() {
  if (activities_) detachTask(activities_->refresh(), QStringLiteral("activity refresh"));
}

}  // namespace vosk
