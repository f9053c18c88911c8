/*
 * Keeps the account's three values current. refresh joins or starts a shared full load; refreshAll
 * runs the requests through fetchAll, stores what arrived through apply and makes a second try
 * when neither record is known yet. The single-value reloads use the same setters, which compare
 * load numbers before they overwrite. Every load copies the generation before its first wait and
 * compares it afterwards, since resetForLogout may have run in between; a QPointer covers the
 * destruction of the service itself.
 */
#include "app/service/data/user_service.h"

#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_notifier.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/service/transport/api_exception.h"
#include "app/service/data/account_ports.h"
#include "app/service/data/user_repository.h"
#include "app/service/service_log.h"

#include <QPointer>

namespace vosk {
namespace {

// The three expiry-reminder days, in seconds, plus one.
constexpr qint64 kExpiryReminderWindowSec = 259'201;

// Runs one request of a load; a failure clears `ok` (and is logged when asked) and gives none.
template <typename T>
QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> task, QString label, bool log, bool* ok) {
  // `ok` is written through a pointer once the task has failed, so the Attempt behind it must
  // outlive this coroutine; in refreshAll it is a local of the frame that awaits the load.
  std::exception_ptr failure;
  try {
    T value = co_await std::move(task);
    co_return std::optional<T>(std::move(value));
  } catch (...) {
    failure = std::current_exception();
  }
  *ok = false;
  if (log) ServiceLog::warn(label + errorText(failure));
  co_return std::nullopt;
}

}  // namespace

// What one pass of the three requests brought. An empty optional means that request failed, so the
// values that did arrive can still be stored when `ok` is false.
struct UserService::Attempt {
  std::optional<UserInfo> info;
  std::optional<Subscription> subscription;
  std::optional<QList<qint64>> stats;
  bool ok = true;
};

UserService::UserService(UserRepository* repository, QObject* parent) : QObject(parent), repository_(repository) {}

UserService::~UserService() = default;

void UserService::registerIn(ServiceRegistry& registry) {
  registry.putExternal<UserService>(this);
  registry.putExternal<AccountResetAt<AccountResetSlot::userService>>(this);
}

void UserService::unregisterFrom(ServiceRegistry& registry) {
  // Each entry is removed only while it still points here, so another service registered later
  // under the same type keeps its place.
  if (registry.find<UserService>() == this) registry.remove<UserService>();
  if (registry.find<AccountResetAt<AccountResetSlot::userService>>() == this)
    registry.remove<AccountResetAt<AccountResetSlot::userService>>();
}

QCoro::Task<bool> UserService::refresh(bool force) {
  const qint64 now = Clock::instance().monotonicMs();
  std::shared_ptr<SharedTask<bool>> shared = pending_;
  // Joining needs an unfinished load: 29,999 ms after its start a caller still shares it, at
  // 30,000 ms a new one begins. The monotonic clock keeps the window independent of changes to the
  // system time.
  const bool join = !force && shared && !shared->done() && startedMono_ && now - *startedMono_ < kShareWindowMs;
  if (!join) {
    shared = SharedTask<bool>::start(refreshAll());
    pending_ = shared;
    startedMono_ = now;
  }
  const bool ok = co_await shared->wait();
  co_return ok;
}

QCoro::Task<void> UserService::fetchAll(Attempt& a, bool logFailures) {
  // All three start before any is awaited, so they overlap.
  auto info = attempt(repository_->fetchInfo(), QStringLiteral("info fail: "), logFailures, &a.ok);
  auto subscription = attempt(repository_->fetchSubscription(), QStringLiteral("getSubscribe fail: "), logFailures, &a.ok);
  auto stats = attempt(repository_->fetchStats(), QStringLiteral("getStat fail: "), logFailures, &a.ok);
  // attempt turns failures into empty results, so one failed request does not stop the other two
  // from being awaited.
  a.info = co_await std::move(info);
  a.subscription = co_await std::move(subscription);
  a.stats = co_await std::move(stats);
}

QCoro::Task<bool> UserService::refreshAll() {
  QPointer<UserService> self(this);
  const quint64 generation = generation_;
  const quint64 load = ++nextLoad_;
  setLoading(+1);
  Attempt first;
  co_await fetchAll(first, /*logFailures=*/true);
  // A sign-out meanwhile already cleared everything, the loading flag included.
  if (!self || generation_ != generation) co_return false;
  apply(first, load);
  bool ok = first.ok;
  // Tested after apply: both records must still be missing. A failed statistics request alone, or
  // one record arriving without the other, causes no second try.
  if (!ok && !user_ && !subscription_) {
    co_await Clock::instance().sleep(kRetryDelayMs);
    if (!self || generation_ != generation) co_return false;
    Attempt again;
    co_await fetchAll(again, /*logFailures=*/false);
    if (!self || generation_ != generation) co_return false;
    // The second try keeps the number of the first: if this load is 4 and load 5 stored a value
    // during the delay, the setters turn 4 away.
    apply(again, load);
    ok = again.ok;
  }
  // The early returns skip this step because the sign-out already brought the count to zero; a
  // decrement there could cancel the count of a load started after it.
  setLoading(-1);
  co_return ok;
}

void UserService::apply(const Attempt& a, quint64 load) {
  if (a.info) setUser(std::make_shared<const UserInfo>(*a.info), load);
  if (a.subscription) setSubscription(std::make_shared<const Subscription>(*a.subscription), load);
  // A list of fewer than three entries is ignored and the previous statistics stay.
  if (a.stats && a.stats->size() >= kMinStats && load >= statsLoad_) {
    statsLoad_ = load;
    stats_ = *a.stats;
    emit statsChanged();
  }
}

void UserService::setUser(std::shared_ptr<const UserInfo> user, quint64 load) {
  // Equal numbers pass, so the second try of a load can replace what its first try set.
  if (load < userLoad_) return;
  userLoad_ = load;
  user_ = std::move(user);
  emit userChanged();
  // The partner direct-routing flag follows the account, and is kept for the next start.
  auto& registry = ServiceRegistry::instance();
  if (auto* flag = registry.find<PartnerDirectRoutingPort>()) flag->setPartnerForceDirect(user_->partnerForceDirect);
  if (auto* storage = registry.find<LocalStorage>())
    detachTask(storage->write(QStringLiteral("partner.force_direct"), user_->partnerForceDirect),
               QStringLiteral("partner.force_direct write"));
}

void UserService::setSubscription(std::shared_ptr<const Subscription> subscription, quint64 load) {
  if (load < subscriptionLoad_) return;
  subscriptionLoad_ = load;
  subscription_ = std::move(subscription);
  emit subscriptionChanged();
  // An expiry within three days is reminded of once per expiry time, through the system
  // notifications (which show nothing on this platform; the reminder is recorded all the same).
  auto& registry = ServiceRegistry::instance();
  auto* storage = registry.find<LocalStorage>();
  auto* notifier = registry.find<LocalNotifier>();
  if (!storage || !notifier || !subscription_->hasExpiry()) return;
  const qint64 expiry = *subscription_->expiredAt;
  const qint64 left = expiry - Clock::instance().nowMs() / 1000;
  // An expired subscription gets no reminder, nor does one further off: 259,200 seconds left,
  // exactly three days, still passes, 259,201 does not.
  if (left <= 0 || left >= kExpiryReminderWindowSec) return;
  // A renewal changes the expiry time, so the stored value no longer matches and a new reminder
  // can follow.
  if (storage->readInt(QStringLiteral("notify.expiry_notified_for")) == expiry) return;
  // Rounds up to whole days: 1 second left gives 1, 86,400 give 1, 86,401 give 2 and 259,200 give
  // 3.
  const QString days = QString::number((left + 86'399) / 86'400);
  ServiceLog::info(QStringLiteral("expiry reminder: %1 day(s) left").arg(days));
  detachTask(notifier->show(TextLookup::text(QStringLiteral("notify.expiry.title")),
                            TextLookup::text(QStringLiteral("notify.expiry.body"), {{QStringLiteral("days"), days}})),
             QStringLiteral("expiry reminder"));
  detachTask(storage->write(QStringLiteral("notify.expiry_notified_for"), expiry),
             QStringLiteral("notify.expiry_notified_for write"));
}

QCoro::Task<void> UserService::refreshInfo() {
  QPointer<UserService> self(this);
  const quint64 generation = generation_;
  // Taken from the same counter as the full loads, so a reload started after a full load wins over
  // it whichever of the two ends first.
  const quint64 load = ++nextLoad_;
  std::exception_ptr failure;
  try {
    UserInfo info = co_await repository_->fetchInfo();
    // `self` is tested first because generation_ is a member and cannot be read once the service
    // is gone.
    if (self && generation_ == generation) setUser(std::make_shared<const UserInfo>(std::move(info)), load);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  ServiceLog::warn(errorText(failure));
}

QCoro::Task<void> UserService::refreshSubscription() {
  QPointer<UserService> self(this);
  const quint64 generation = generation_;
  const quint64 load = ++nextLoad_;
  std::exception_ptr failure;
  try {
    Subscription subscription = co_await repository_->fetchSubscription();
    if (self && generation_ == generation)
      setSubscription(std::make_shared<const Subscription>(std::move(subscription)), load);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  ServiceLog::warn(errorText(failure));
}

void UserService::setLoading(int delta) {
  const bool before = loading();
  // The signal follows the change between idle and loading, not the count: going from one running
  // load to two emits nothing.
  runningLoads_ = std::max(0, runningLoads_ + delta);
  if (loading() != before) emit loadingChanged();
}

void UserService::resetForLogout() {
  // Any load still in flight now fails its next generation check. The load numbers are left alone:
  // nextLoad_ keeps counting, so a load after the sign-out still outranks the stored numbers.
  ++generation_;
  pending_.reset();  // a caller still waiting keeps the old load's result
  startedMono_.reset();
  user_.reset();
  subscription_.reset();
  emit userChanged();
  emit subscriptionChanged();
  // Three zeros, as at construction; together with the size check in apply this keeps at least
  // three entries in stats().
  stats_ = {0, 0, 0};
  emit statsChanged();
  setLoading(-runningLoads_);

  auto& registry = ServiceRegistry::instance();
  if (auto* flag = registry.find<PartnerDirectRoutingPort>()) flag->setPartnerForceDirect(false);
  if (auto* storage = registry.find<LocalStorage>()) {
    // The reminder mark notify.expiry_notified_for is not in this list, so signing in again with
    // the same expiry time does not repeat the reminder.
    for (const char* key : {"partner.force_direct", "invite.ip_match_code", "invite.match_attempted"})
      detachTask(storage->remove(QString::fromLatin1(key)), QStringLiteral("%1 removal").arg(QLatin1String(key)));
  }
  if (auto* invite = registry.find<PendingInvitePort>()) invite->clearPendingInvite();
}

}  // namespace vosk
