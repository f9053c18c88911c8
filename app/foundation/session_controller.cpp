/*
 * Holds the signed-in state and moves it through three events: the restore of a stored token, a
 * full sign-out, and a session dropped for a reason such as http_401. onInit starts the restore
 * once and restoreDone lets callers wait for it. logout waits for the server up to a limit and
 * then for the token delete, while clearSession drops the state at once and leaves the delete
 * running behind it. Both go through resetSessionState and on to the login route, clearSession
 * only if the redirect is not suppressed. Coroutines that touch members after a wait check a
 * QPointer first.
 */
#include "app/foundation/session_controller.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_ports.h"
#include "app/foundation/ui_host.h"

#include <QPointer>
#include <coroutine>
#include <vector>

namespace vosk {

// The completion of the restore, awaited by any number of callers.
struct SessionController::RestoreState {
  bool done = false;
  std::vector<std::coroutine_handle<>> waiters;
  // done is set and the list moved out before anyone is resumed: a resumed caller may await again,
  // and then finds done true instead of adding itself to the list being walked.
  void finish() {
    done = true;
    auto pending = std::move(waiters);
    waiters.clear();
    for (auto h : pending) h.resume();
  }
};

namespace {

// Holds bare pointers into the RestoreState, so the awaiting coroutine must keep that state alive;
// restoreDone does so with its local shared_ptr.
struct DoneAwaiter {
  bool* done;
  std::vector<std::coroutine_handle<>>* waiters;
  bool await_ready() const noexcept { return *done; }
  void await_suspend(std::coroutine_handle<> h) { waiters->push_back(h); }
  void await_resume() const noexcept {}
};

// The server-side sign-out, bounded by a limit on the application clock.
struct LogoutRace {
  bool settled = false;
  bool timedOut = false;
  bool confirmed = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  // The first of server answer and time limit wins; a later call returns at the check. If the port
  // finishes without suspending there is no waiter yet, and settled alone is enough because
  // RaceAwaiter then does not suspend.
  void settle() {
    if (settled) return;
    settled = true;
    if (waiter) {
      auto h = waiter;
      waiter = {};
      h.resume();
    }
  }
};

struct RaceAwaiter {
  std::shared_ptr<LogoutRace> race;
  bool await_ready() const noexcept { return race->settled; }
  void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
  void await_resume() const noexcept {}
};

// May run on after the limit has passed: its shared_ptr keeps the race alive for the late answer.
// Exceptions go into the race because nobody awaits this task.
QCoro::Task<void> runLogout(DeviceLogoutPort* port, std::shared_ptr<LogoutRace> race) {
  try {
    const bool ok = co_await port->logout();
    race->confirmed = ok;
  } catch (...) {
    race->error = std::current_exception();
  }
  race->settle();
}

// Each slot is a registry type of its own; one with no registered service is skipped.
template <AccountResetSlot Slot>
void resetSlot() {
  if (auto* service = ServiceRegistry::instance().find<AccountResetAt<Slot>>()) service->resetForLogout();
}

QCoro::Task<void> teardownTunnel(VpnDisconnectPort* port) {
  try {
    co_await port->disconnectIfActive();
  } catch (...) {
    AppLogger::warn(QStringLiteral("tunnel teardown on session clear failed: ") + AppLogger::describe(std::current_exception()));
  }
}

QCoro::Task<void> deleteTokenQuietly(SecretStore* storage) {
  try {
    co_await storage->remove(QString::fromLatin1(SessionController::kTokenName));
  } catch (...) {
    AppLogger::warn(QStringLiteral("session clear: token delete failed: ") + AppLogger::describe(std::current_exception()));
  }
}

// key is taken by value: the caller drops the task without waiting, and a reference to its
// temporary string would dangle once this coroutine suspends.
QCoro::Task<void> removeQuietly(LocalStorage* storage, QString key) {
  try {
    co_await storage->remove(key);
  } catch (...) {
    AppLogger::warn(QStringLiteral("session reset: removing ") + key + QStringLiteral(" failed: ") +
                    AppLogger::describe(std::current_exception()));
  }
}

}  // namespace

SessionController::SessionController(SecretStore* secureStorage, QObject* parent)
    : QObject(parent), storage_(secureStorage) {}

SessionController::~SessionController() = default;

// The member changes before the signal, so slots read the new value, and an equal value emits
// nothing. setToken and setLoggedIn work the same way.
void SessionController::setAuthData(const QString& value) {
  if (authData_ == value) return;
  authData_ = value;
  emit authDataChanged();
}

void SessionController::setToken(const QString& value) {
  if (token_ == value) return;
  token_ = value;
  emit tokenChanged();
}

void SessionController::setLoggedIn(bool value) {
  if (loggedIn_ == value) return;
  loggedIn_ = value;
  emit loggedInChanged();
}

bool SessionController::isLoggedIn() {
  auto* controller = ServiceRegistry::instance().find<SessionController>();
  return controller && controller->loggedIn();
}

void SessionController::onInit() {
  if (restore_) return;
  restore_ = std::make_shared<RestoreState>();
  auto state = restore_;
  QPointer<SessionController> self(this);
  // The lambda captures nothing because the closure is gone when onInit returns, while parameters
  // live in the coroutine frame. state is held apart from the controller so that finish still
  // releases the waiters if the controller is destroyed during the read.
  auto run = [](QPointer<SessionController> self, std::shared_ptr<RestoreState> state) -> QCoro::Task<void> {
    if (self) co_await self->restore();
    state->finish();
  };
  QCoro::Task<void> started = run(self, state);
  Q_UNUSED(started);
}

// Returns at once if onInit has not run or the restore is over. A failed restore also completes,
// so the outcome has to be read from the logged-in state.
QCoro::Task<void> SessionController::restoreDone() {
  if (!restore_) co_return;
  auto state = restore_;
  co_await DoneAwaiter{&state->done, &state->waiters};
}

QCoro::Task<void> SessionController::restore() {
  QPointer<SessionController> self(this);
  std::optional<QString> token;
  std::exception_ptr failure;
  try {
    token = co_await storage_->read(QString::fromLatin1(kTokenName));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    AppLogger::error(QStringLiteral("auth token load failed, treating as logged out"), failure);
    ErrorReporter::instance().captureException(failure);
    co_return;
  }
  // An empty stored token counts as none. authData is set before loggedIn, so a slot on
  // loggedInChanged already finds it.
  if (token && !token->isEmpty()) {
    setAuthData(*token);
    setLoggedIn(true);
  }
}

QCoro::Task<void> SessionController::logout() {
  QPointer<SessionController> self(this);
  // Goes first so that a clearSession call during the waits below returns at its own check instead
  // of clearing and reporting again.
  setLoggedIn(false);

  if (auto* device = ServiceRegistry::instance().find<DeviceLogoutPort>()) {
    auto race = std::make_shared<LogoutRace>();
    TimerHandle limit = Clock::instance().schedule(kServerLogoutLimitMs, nullptr, [race] {
      // Set before settle, which resumes logout on the spot and lets it read the flag.
      race->timedOut = true;
      race->settle();
    });
    QCoro::Task<void> call = runLogout(device, race);
    Q_UNUSED(call);
    // A named awaiter: GCC 12 destroys members of a braced temporary awaiter twice.
    RaceAwaiter settled{race};
    co_await settled;
    limit.cancel();
    if (race->timedOut)
      AppLogger::warn(QStringLiteral("server-side device logout failed: timed out after 3 s"));
    else if (race->error)
      AppLogger::warn(QStringLiteral("server-side device logout failed: ") + AppLogger::describe(race->error));
    if (!self) co_return;
  }

  try {
    co_await storage_->remove(QString::fromLatin1(kTokenName));
  } catch (...) {
    AppLogger::error(QStringLiteral("logout: token delete failed (continuing)"), std::current_exception());
  }
  if (!self) co_return;
  setAuthData(QString());
  setToken(QString());
  // The analytics sign-out hook has no effect in this build.
  resetSessionState();
  goToLogin();
}

void SessionController::clearSession(std::optional<QString> reason, std::optional<QString> path) {
  // Of several requests failing one after another only the first clears and reports: it leaves
  // loggedIn_ false, and the others stop here.
  if (!loggedIn_) return;
  const QString why = reason.value_or(QStringLiteral("http_401"));
  AppLogger::warn(QStringLiteral("session cleared: reason=%1 path=%2").arg(why, path.value_or(QStringLiteral("null"))));
  QMap<QString, QString> tags{{QStringLiteral("auth_reason"), why}};
  if (path) tags.insert(QStringLiteral("auth_path"), *path);
  ErrorReporter::instance().captureMessage(QStringLiteral("auth.session_cleared"), QStringLiteral("warning"), tags);
  setAuthData(QString());
  setToken(QString());
  setLoggedIn(false);
  // Receives the storage pointer rather than this, so the pending delete does not depend on the
  // controller, but the store must outlive it.
  QCoro::Task<void> deletion = deleteTokenQuietly(storage_);
  Q_UNUSED(deletion);
  resetSessionState();
  if (!suppressLoginRedirect_) goToLogin();
}

// Shared by logout and clearSession. The tunnel teardown and the cache removal are started but not
// awaited, so both may still be running when the login route opens.
void SessionController::resetSessionState() {
  auto& registry = ServiceRegistry::instance();
  if (auto* vpn = registry.find<VpnDisconnectPort>()) {
    QCoro::Task<void> teardown = teardownTunnel(vpn);
    Q_UNUSED(teardown);
  }
  resetSlot<AccountResetSlot::userService>();
  resetSlot<AccountResetSlot::storeController>();
  resetSlot<AccountResetSlot::serverListController>();
  resetSlot<AccountResetSlot::noticeService>();
  resetSlot<AccountResetSlot::ticketService>();
  resetSlot<AccountResetSlot::eventService>();
  resetSlot<AccountResetSlot::checkinService>();
  resetSlot<AccountResetSlot::activityService>();
  resetSlot<AccountResetSlot::nodeSpeedService>();
  resetSlot<AccountResetSlot::paymentWatcher>();
  if (auto* storage = registry.find<LocalStorage>()) {
    QCoro::Task<void> removal = removeQuietly(storage, QStringLiteral("order_checkout_cache"));
    Q_UNUSED(removal);
  }
}

void SessionController::goToLogin() {
  // The lambda captures nothing, so it can still run after the controller is gone.
  FrameClock::instance().afterNextFrame([] { UiHost::instance().replaceAll(QStringLiteral("/login")); });
}

}  // namespace vosk
