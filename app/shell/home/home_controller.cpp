/*
 * Drives the home page's data: it decides when to reload, runs the service refreshes as coroutines
 * and turns their outcome into flags, toasts and log lines. Services are looked up in the registry
 * when needed, and a step whose service is absent is skipped. The page's own values are read
 * straight from the services, whose signals are forwarded as change notifications. The two refresh
 * times are the state that bootstrap, resume and both refreshes share. Since the controller can be
 * destroyed while a coroutine waits, the coroutines that use members after a wait hold a QPointer
 * and test it first.
 */
#include "app/shell/home/home_controller.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/timeout_exception.h"
#include "app/foundation/ui_host.h"
#include "app/foundation/with_timeout.h"
#include "app/service/data/activity_service.h"
#include "app/service/transport/api_errors.h"
#include "app/service/data/background_ports.h"
#include "app/service/data/checkin_service.h"
#include "app/service/data/event_service.h"
#include "app/shell/home/home_ports.h"
#include "app/foundation/local_storage.h"
#include "app/service/data/notice_service.h"
#include "app/service/service_log.h"
#include "app/service/data/ticket_service.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/user_service.h"

#include <vector>

namespace vosk {

namespace {

// Returns null when no such service is registered, so callers test the result before use.
template <typename T>
T* find() {
  return ServiceRegistry::instance().find<T>();
}

// Reads the version from the subscription held at this moment, so a caller that wants the new
// value must let the user refresh end first.
std::optional<QString> currentNodesVersion() {
  auto* user = find<UserService>();
  if (!user) return std::nullopt;
  const auto subscription = user->subscription();
  if (!subscription) return std::nullopt;
  return subscription->nodesVersion;
}

QCoro::Task<void> userRefresh() {
  if (auto* user = find<UserService>()) {
    QCoro::Task<bool> load = user->refresh(false);
    co_await std::move(load);
  }
}

// Catches its own failures, so a core configuration that cannot be loaded does not make the whole
// full refresh fail.
QCoro::Task<void> coreConfigRefresh() {
  auto* core = find<CoreConfigPort>();
  if (!core) co_return;
  try {
    co_await core->ensureBundle();
  } catch (...) {
    ServiceLog::warn(QStringLiteral("core-config refresh failed (non-fatal)"), AppLogger::describe(std::current_exception()));
  }
}

QCoro::Task<void> bundleRefresh() {
  if (auto* bundle = find<AppConfigBundleService>()) co_await bundle->refresh();
}

// Ends when every task has ended; the first failure (if any) is rethrown afterwards.
QCoro::Task<void> allOf(std::vector<QCoro::Task<void>> tasks) {
  // QCoro tasks start running when they are created, so waiting for them one after another takes
  // as long as the slowest, not the sum. Three tasks of 2, 5 and 1 seconds end after about 5.
  std::exception_ptr first;
  for (auto& task : tasks) {
    try {
      co_await std::move(task);
    } catch (...) {
      // Keeps only the first failure in list order and goes on waiting, so no task is abandoned
      // halfway.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

QCoro::Task<void> criticalSteps() {
  // Must end before the server step, which compares against the version in the refreshed
  // subscription. If it throws, neither the server list nor the detached refreshes below are
  // started.
  co_await userRefresh();
  if (auto* servers = find<ServerListPort>()) {
    QCoro::Task<bool> nodes = servers->refreshIfNodesChanged(currentNodesVersion());
    co_await std::move(nodes);
  }
  // These four are detached: the critical refresh does not wait for them, its time limit does not
  // cover them and their failures do not reach its caller.
  if (auto* s = find<NoticeService>()) detachTask(s->refresh(), QStringLiteral("notice refresh"));
  if (auto* s = find<ActivityService>()) detachTask(s->refresh(), QStringLiteral("activity refresh"));
  if (auto* s = find<TicketService>()) detachTask(s->refresh(), QStringLiteral("ticket refresh"));
  if (auto* s = find<EventService>()) detachTask(s->poll(), QStringLiteral("event poll"));
}

QCoro::Task<void> fullSteps() {
  std::vector<QCoro::Task<void>> steps;
  // Creating each task starts it, so the user refresh and the steps below overlap while their
  // requests wait.
  steps.push_back(userRefresh());
  if (auto* s = find<NoticeService>()) steps.push_back(s->refresh());
  if (auto* s = find<CheckinService>()) steps.push_back(s->refresh());
  if (auto* s = find<ActivityService>()) steps.push_back(s->refresh());
  if (auto* s = find<TicketService>()) steps.push_back(s->refresh());
  if (auto* s = find<EventService>()) steps.push_back(s->poll());
  steps.push_back(bundleRefresh());
  steps.push_back(coreConfigRefresh());
  QCoro::Task<void> all = allOf(std::move(steps));
  co_await std::move(all);
  // Runs after all the steps because it needs the refreshed subscription's version. When one of
  // them failed, allOf has already thrown and the server list is not synced.
  if (auto* servers = find<ServerListPort>()) {
    QCoro::Task<void> nodes = servers->syncNodesVersion(currentNodesVersion());
    co_await std::move(nodes);
  }
}


}  // namespace

HomeController::HomeController(AppLifecycle* lifecycle, QObject* parent) : QObject(parent), lifecycle_(lifecycle) {}

void HomeController::start() {
  // start() may run more than once, and onCreated() calls it too; the unique connection keeps one
  // state change from being handled twice.
  if (lifecycle_) connect(lifecycle_, &AppLifecycle::changed, this, &HomeController::onLifecycleChange, Qt::UniqueConnection);
  watchServices();
}

void HomeController::onCreated() {
  start();
  detachTask(bootstrap(), QStringLiteral("home bootstrap"));
}

void HomeController::onClosed() {
  // Only the lifecycle is dropped. The service connections stay, so a later start() reconnects the
  // lifecycle alone.
  if (lifecycle_) disconnect(lifecycle_, &AppLifecycle::changed, this, &HomeController::onLifecycleChange);
}

void HomeController::watchServices() {
  // The services must be registered before the first call: the flag is set whatever was found, and
  // later calls do not look again.
  if (watching_) return;
  watching_ = true;
  if (auto* user = find<UserService>()) {
    connect(user, &UserService::loadingChanged, this, &HomeController::isFirstLoadChanged);
    connect(user, &UserService::userChanged, this, &HomeController::isFirstLoadChanged);
    connect(user, &UserService::subscriptionChanged, this, &HomeController::isFirstLoadChanged);
  }
  if (auto* notices = find<NoticeService>()) {
    connect(notices, &NoticeService::noticesChanged, this, &HomeController::badgesChanged);
    connect(notices, &NoticeService::readMapChanged, this, &HomeController::badgesChanged);
  }
  if (auto* tickets = find<TicketService>()) {
    connect(tickets, &TicketService::ticketsChanged, this, &HomeController::badgesChanged);
    connect(tickets, &TicketService::seenVersionChanged, this, &HomeController::badgesChanged);
  }
}

bool HomeController::isFirstLoad() const {
  auto* user = find<UserService>();
  // Turns false as soon as either the user or the subscription is known, even if loading goes on.
  return user && user->loading() && !user->user() && !user->subscription();
}

int HomeController::unreadNoticeCount() const {
  auto* notices = find<NoticeService>();
  return notices ? int(notices->unreadNotices().size()) : 0;
}

bool HomeController::hasUnseenReply() const {
  auto* tickets = find<TicketService>();
  return tickets && tickets->hasUnseenReply();
}

QCoro::Task<void> HomeController::bootstrap() {
  QPointer<HomeController> self(this);
  // Without a session nothing is requested and the popup is not tried either.
  if (!SessionController::isLoggedIn()) {
    ServiceLog::warn(QStringLiteral("home bootstrap skipped: logged out"));
    co_return;
  }
  auto* user = find<UserService>();
  // With neither user nor subscription at hand the full refresh is awaited, so the popup below
  // sees the notices it loaded. It is not silent, so a failure shows a toast.
  if (!user || (!user->user() && !user->subscription())) {
    QCoro::Task<bool> full = refreshAll(false);
    co_await std::move(full);
    if (!self) co_return;
  } else {
    // The data already held counts as a full refresh made now. A resume within the next 30 seconds
    // therefore does nothing, and for 30 minutes a resume picks the critical refresh at most.
    const qint64 now = Clock::instance().nowMs();
    lastRefreshAt_ = now;
    lastFullRefreshAt_ = now;
    if (auto* servers = find<ServerListPort>(); servers && !servers->hasNodes())
      detachTask(servers->syncNodesVersion(currentNodesVersion()), QStringLiteral("node list sync"));
    detachTask(refreshSecondary(), QStringLiteral("secondary refresh"));
  }
  QCoro::Task<void> popup = showUnreadPopup();
  co_await std::move(popup);
}

QCoro::Task<void> HomeController::refreshSecondary() {
  std::vector<QCoro::Task<void>> steps;
  if (auto* s = find<NoticeService>()) steps.push_back(s->refresh());
  if (auto* s = find<CheckinService>()) steps.push_back(s->refresh());
  if (auto* s = find<ActivityService>()) steps.push_back(s->refresh());
  if (auto* s = find<TicketService>()) steps.push_back(s->refresh());
  if (auto* s = find<EventService>()) steps.push_back(s->poll());
  try {
    QCoro::Task<void> all = allOf(std::move(steps));
    co_await std::move(all);
  } catch (...) {
    // Quiet by design: the secondary lists keep their last values until the next refresh.
  }
}

QCoro::Task<void> HomeController::showUnreadPopup() {
  QPointer<HomeController> self(this);
  // The flag is set only once there are unread notices to show. A call made before the intro is
  // done, or with nothing unread, leaves a later call free to show the popup.
  if (popupShown_) co_return;
  auto* storage = find<LocalStorage>();
  if (!storage || !storage->readBool(QString::fromLatin1(kIntroDoneKey), false)) co_return;
  auto* notices = find<NoticeService>();
  if (!notices) co_return;
  QList<Notice> unread = notices->unreadNotices();
  if (unread.isEmpty()) co_return;
  // Set before the wait, so a second call while the popup is open returns at once.
  popupShown_ = true;
  auto* popup = find<NoticePopupPort>();
  if (!popup) co_return;
  UnreadPopupResult result = co_await popup->show(std::move(unread));
  if (!self) co_return;
  if (result.action == UnreadPopupAction::dismissed) co_return;
  // A failed mark stops the rest (and the navigation); the marks made so far stay.
  for (const Notice& n : result.notices) {
    // Looked up again in each round, because the service may have left the registry while the
    // previous mark was awaited.
    auto* current = find<NoticeService>();
    if (!current) break;
    QCoro::Task<void> mark = current->markRead(n);
    co_await std::move(mark);
    if (!self) co_return;
  }
  if (result.action == UnreadPopupAction::viewAll) {
    UiHost& ui = UiHost::instance();
    const QString route = QStringLiteral("/notifications");
    // Skips the push when that page is already on top, which would otherwise stack it twice.
    if (ui.hasNavigator() && ui.currentRoute() != route) ui.push(route);
  }
}

void HomeController::renewSubscription() {
  if (auto* flows = find<SubscriptionFlowsPort>()) flows->renewSubscription();
}

void HomeController::showDepletedOptions() {
  if (auto* flows = find<SubscriptionFlowsPort>()) flows->showDepletedOptions();
}

void HomeController::resetRefreshTimes() {
  // With both times at 0 the next resume finds each limit long passed and picks the full refresh.
  lastRefreshAt_ = 0;
  lastFullRefreshAt_ = 0;
}

void HomeController::onLifecycleChange(AppLifecycleState state) {
  if (state == AppLifecycleState::resumed) onResume();
}

void HomeController::onResume() {
  if (!SessionController::isLoggedIn()) return;
  const qint64 now = Clock::instance().nowMs();
  // Measured from the start of the last refresh of either kind. If it began 20 seconds ago,
  // nothing happens. If it began 5 minutes ago and the last full one 10 minutes ago, the critical
  // refresh runs; had the full one begun 31 minutes ago, the full refresh would run.
  if (now - lastRefreshAt_ < kQuietMs) return;
  // The lambda turns refreshAll's bool task into a void one. It takes the controller as a
  // parameter because a capture would die with the temporary closure while the coroutine is still
  // suspended.
  if (now - lastFullRefreshAt_ <= kFullEveryMs)
    detachTask(refreshCritical(), QStringLiteral("critical refresh"));
  else
    detachTask([](HomeController* self) -> QCoro::Task<void> { co_await self->refreshAll(true); }(this),
               QStringLiteral("full refresh"));
}

void HomeController::logRefreshFailure(const QString& kind, const QString& reason, bool silent) {
  // Writes nothing for a refresh that is not silent; refreshAll shows a toast in that case.
  if (silent) ServiceLog::warn(QStringLiteral("silent ") + kind + QStringLiteral(" refresh failed: ") + reason);
}

QCoro::Task<void> HomeController::refreshCritical() {
  QPointer<HomeController> self(this);
  // Stamped at the start, so a failed attempt also counts for the quiet time. The full refresh
  // time stays untouched, so critical refreshes do not put off the next full one.
  lastRefreshAt_ = Clock::instance().nowMs();
  setRefreshing(true);
  try {
    const QString what = QStringLiteral("critical refresh");
    QCoro::Task<void> bounded = withTimeout(criticalSteps(), kLimitMs, what);
    co_await std::move(bounded);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logRefreshFailure(QStringLiteral("critical"), TimeoutException::holds(error) ? QStringLiteral("timeout") : AppLogger::describe(error),
                      true);
  }
  if (self) setRefreshing(false);
}

QCoro::Task<bool> HomeController::refreshAll(bool silent) {
  QPointer<HomeController> self(this);
  const qint64 now = Clock::instance().nowMs();
  lastRefreshAt_ = now;
  lastFullRefreshAt_ = now;
  setRefreshing(true);
  std::exception_ptr failure;
  try {
    const QString what = QStringLiteral("full refresh");
    QCoro::Task<void> bounded = withTimeout(fullSteps(), kLimitMs, what);
    co_await std::move(bounded);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    if (self) setRefreshing(false);
    co_return true;
  }
  const bool timeout = TimeoutException::holds(failure);
  // The toast and the log line use no members, so they still appear when the controller is gone by
  // now. A timeout gets its own text instead of the error's message.
  if (!silent)
    UiHost::instance().toast(AppToastType::error,
                             timeout ? TextLookup::text(QStringLiteral("error.timeout")) : ApiErrors::messageOf(failure));
  logRefreshFailure(QStringLiteral("full"), timeout ? QStringLiteral("timeout") : AppLogger::describe(failure), silent);
  if (self) setRefreshing(false);
  co_return false;
}

QCoro::Task<void> HomeController::connectPressed() {
  if (preflightBusy_) co_return;
  auto* port = find<ConnectPreflightPort>();
  if (!port) co_return;
  QPointer<HomeController> self(this);
  // A VPN that is not idle is toggled without the gate or the checks, so a blocked subscription
  // does not stop the user from disconnecting.
  if (!port->vpnIdle()) {
    QCoro::Task<void> toggle = port->toggleVpn();
    co_await std::move(toggle);
    co_return;
  }
  QCoro::Task<bool> gate = port->subscriptionGate(gateActions_);
  // True means the gate stopped the connect, and the press ends here without a preflight.
  const bool blocked = co_await std::move(gate);
  if (blocked || !self) co_return;
  setPreflightBusy(true);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> checks = port->preflight();
    co_await std::move(checks);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    AppLogger::error(QStringLiteral("connect preflight failed"), failure);
    UiHost::instance().toast(AppToastType::error, ApiErrors::messageOf(failure));
  }
  if (self) setPreflightBusy(false);
}

QCoro::Task<bool> HomeController::subscriptionGate() {
  auto* port = find<ConnectPreflightPort>();
  // Without the port nothing can block, so the answer is false.
  if (!port) co_return false;
  QCoro::Task<bool> gate = port->subscriptionGate(gateActions_);
  const bool blocked = co_await std::move(gate);
  co_return blocked;
}

QCoro::Task<AutoSwitchResult> HomeController::autoSwitch(ServerNode seed) {
  auto* port = find<ConnectPreflightPort>();
  if (!port) co_return AutoSwitchResult{};
  AutoSwitchResult result = co_await port->autoSwitch(std::move(seed));
  co_return result;
}

void HomeController::setPreflightBusy(bool value) {
  if (preflightBusy_ == value) return;
  preflightBusy_ = value;
  emit preflightBusyChanged();
}

void HomeController::setRefreshing(bool value) {
  if (refreshing_ == value) return;
  refreshing_ = value;
  emit refreshingChanged();
}

}  // namespace vosk
