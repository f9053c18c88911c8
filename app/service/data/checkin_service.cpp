/*
 * Keeps the last known check-in status and announces changes by signal. A refresh fetches the
 * status through the repository, while a check-in edits the held copy and then sets off a user
 * refresh. Both suspend during network calls, so they hold a QPointer to the service and the
 * generation number they began with. resetForLogout raises that number, and a coroutine that finds
 * it changed leaves the state alone.
 */
#include "app/service/data/checkin_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/service/data/user_service.h"
#include "app/service/service_log.h"

#include <QPointer>

namespace vosk {

CheckinService::CheckinService(CheckinRepository repository, QObject* parent)
    : QObject(parent), repository_(std::move(repository)) {}

QCoro::Task<void> CheckinService::refresh() {
  QPointer<CheckinService> self(this);
  QCoro::Task<void> shared = refresh_.run([self]() -> QCoro::Task<void> {
    if (self) co_await self->refreshAll();
  });
  co_await std::move(shared);
}

QCoro::Task<void> CheckinService::refreshAll() {
  QPointer<CheckinService> self(this);
  const int g = generation_;
  setLoading(true);
  std::optional<CheckinStatus> fetched;
  try {
    fetched = co_await repository_.status();
  } catch (...) {
    if (self) ServiceLog::warn(QStringLiteral("checkin status fail: ") + AppLogger::describe(std::current_exception()));
  }
  if (!self) co_return;
  // A second try comes 3 seconds later, but only while no status has been loaded; otherwise a
  // failed fetch just keeps the older one. It sits outside the handler because C++ forbids
  // co_await inside a catch block.
  if (!fetched && !loaded_ && generation_ == g) {
    co_await Clock::instance().sleep(kRetryMs);
    if (!self) co_return;
    try {
      fetched = co_await repository_.status();
    } catch (...) {
      // The second attempt fails silently.
    }
    if (!self) co_return;
  }
  // The loading flag is not touched here: the reset has already cleared it, and a refresh for the
  // next account may have set it again.
  if (generation_ != g) co_return;
  if (fetched) apply(std::move(*fetched));
  setLoading(false);
}

QCoro::Task<std::optional<CheckinReward>> CheckinService::checkIn() {
  if (checkingIn_) co_return std::nullopt;
  QPointer<CheckinService> self(this);
  const int g = generation_;
  setCheckingIn(true);
  CheckinReward reward;
  try {
    reward = co_await repository_.checkIn();
  } catch (...) {
    if (self && generation_ == g) setCheckingIn(false);
    throw;
  }
  if (!self) co_return reward;
  if (generation_ == g) {
    CheckinStatus done = status_;
    done.checkedInToday = true;
    status_ = done;
    emit statusChanged();
    setCheckingIn(false);
  }
  if (auto* users = ServiceRegistry::instance().find<UserService>()) {
    // The user service goes in as a parameter, not a capture: parameters are copied into the
    // coroutine frame, while captures die with the temporary lambda.
    detachTask([](QPointer<UserService> service) -> QCoro::Task<void> {
      if (service) co_await service->refresh(false);
    }(users), QStringLiteral("user refresh after check-in"));
  }
  co_return reward;
}

void CheckinService::setCheckingIn(bool value) {
  if (checkingIn_ == value) return;
  checkingIn_ = value;
  emit checkingInChanged();
}

void CheckinService::apply(CheckinStatus status) {
  status_ = std::move(status);
  emit statusChanged();
  if (!loaded_) {
    loaded_ = true;
    emit loadedChanged();
  }
}

void CheckinService::setLoading(bool value) {
  if (loading_ == value) return;
  loading_ = value;
  emit loadingChanged();
}

void CheckinService::resetForLogout() {
  ++generation_;
  refresh_.reset();
  status_ = CheckinStatus{};
  emit statusChanged();
  setLoading(false);
  if (loaded_) {
    loaded_ = false;
    emit loadedChanged();
  }
  if (checkingIn_) {
    checkingIn_ = false;
    emit checkingInChanged();
  }
}

}  // namespace vosk
