/*
 * Loads the running activities and the first page of grants side by side and publishes them only
 * when both have arrived. `generation_` ties a load to the session it began in: resetForLogout()
 * raises it, and a load that finds another number drops its results.
 */
#include "app/service/data/activity_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/service/transport/api_errors.h"
#include "app/service/service_log.h"
#include "app/service/data/user_service.h"

#include <QPointer>

namespace vosk {

namespace {
// After collect() has finished, exactly one of the two is set.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};

// Stores a failure instead of throwing it, so that awaiting the first request cannot skip the wait
// for the second.
template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  try {
    out->value.emplace(co_await std::move(task));
  } catch (...) {
    out->error = std::current_exception();
  }
}
}  // namespace

ActivityService::ActivityService(ActivityRepository repository, LocalStorage* storage, QObject* parent)
    : QObject(parent), repository_(std::move(repository)), storage_(storage) {}

QCoro::Task<void> ActivityService::refresh() {
  QPointer<ActivityService> self(this);
  QCoro::Task<void> shared = refresh_.run([self]() -> QCoro::Task<void> {
    if (self) co_await self->refreshAll();
  });
  co_await std::move(shared);
}

QCoro::Task<void> ActivityService::refreshAll() {
  QPointer<ActivityService> self(this);
  const int g = generation_;
  setLoading(true);
  // Both requests go out at once; their results are applied together.
  auto activities = std::make_shared<Outcome<QList<Activity>>>();
  auto grants = std::make_shared<Outcome<ListPage<ActivityGrant>>>();
  // A QCoro task starts when it is called, so the second request is under way before the first is
  // awaited.
  QCoro::Task<void> first = collect(repository_.fetchActivities(), activities);
  QCoro::Task<void> second = collect(repository_.fetchGrants(1), grants);
  co_await std::move(first);
  co_await std::move(second);
  if (!self) co_return;
  // When both fail, the activities' error is the one reported.
  const std::exception_ptr failure = activities->error ? activities->error : grants->error;
  if (!failure) {
    // Say the load began at 0 and a sign-out made it 1: the lists stay empty. `loading_` is left
    // alone because the reset has cleared it and a newer load may have set it.
    if (generation_ != g) co_return;
    activities_ = std::move(*activities->value);
    grants_ = std::move(grants->value->items);
    emit activitiesChanged();
    emit grantsChanged();
    if (!loaded_) {
      loaded_ = true;
      emit loadedChanged();
    }
    setError(std::nullopt);
    if (rewardNotice_) rewardNotice_(*this);
  } else {
    ServiceLog::warn(QStringLiteral("activity refresh fail: ") + AppLogger::describe(failure));
    if (generation_ != g) co_return;
    // Once something has loaded, a failed refresh is only logged and the earlier lists stay.
    if (!loaded_) setError(ApiErrors::messageOf(failure));
  }
  setLoading(false);
}

void ActivityService::onRewardEvent() {
  auto& registry = ServiceRegistry::instance();
  if (auto* activity = registry.find<ActivityService>()) detachTask(activity->refresh(), QStringLiteral("activity refresh"));
  if (auto* user = registry.find<UserService>()) {
    // The service is a parameter, not a capture: parameters live in the coroutine's frame, while
    // captures would go with the lambda when this function returns.
    auto quiet = [](UserService* service) -> QCoro::Task<void> {
      QCoro::Task<bool> load = service->refresh(false);
      co_await std::move(load);
    };
    detachTask(quiet(user), QStringLiteral("user refresh"));
  }
}

void ActivityService::setLoading(bool value) {
  if (loading_ == value) return;
  loading_ = value;
  emit loadingChanged();
}

void ActivityService::setError(std::optional<QString> error) {
  if (error_ == error) return;
  error_ = std::move(error);
  emit errorChanged();
}

void ActivityService::resetForLogout() {
  ++generation_;
  refresh_.reset();
  activities_.clear();
  grants_.clear();
  emit activitiesChanged();
  emit grantsChanged();
  setLoading(false);
  if (loaded_) {
    loaded_ = false;
    emit loadedChanged();
  }
  setError(std::nullopt);
}

}  // namespace vosk
