// The signed-in state: restore, forced clearing with its sweep, and logout.
#include "app/foundation/error_reporter.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/secure_storage_secrets.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/session_ports.h"
#include "app/foundation/ui_host.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/memory_secret_store.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

// Shared log of the sweep: the VPN double and the reset doubles append to it as they run, so one
// comparison checks their relative order. It outlives each test, which is why SetUp empties it.
std::vector<QString> g_order;

// The slot is a template argument, so each instantiation has its own base type and can be
// registered under its own key. The name passed in is what lands in g_order.
template <AccountResetSlot Slot>
struct OrderedReset : AccountResetAt<Slot> {
  QString name;
  explicit OrderedReset(QString n) : name(std::move(n)) {}
  void resetForLogout() override { g_order.push_back(name); }
};

// Records what the controller reports instead of sending it. Messages keep their tags for later
// checks, while exceptions are only counted.
struct Reporter final : ErrorReporter {
  std::vector<std::pair<QString, QMap<QString, QString>>> messages;
  int exceptions = 0;
  bool isEnabled() const override { return true; }
  QCoro::Task<void> init(ErrorReporterOptions, std::function<QCoro::Task<void>()>) override { co_return; }
  void captureMessage(const QString& m, const QString& level, const QMap<QString, QString>& tags) override {
    // Checked inside the double, so the level is verified for every message in this fixture, even
    // in tests that never look at the messages.
    EXPECT_EQ(level, "warning");
    messages.push_back({m, tags});
  }
  void captureException(std::exception_ptr, const QMap<QString, QString>&) override { ++exceptions; }
};

struct Vpn : VpnDisconnectPort {
  int calls = 0;
  QCoro::Task<void> disconnectIfActive() override {
    ++calls;
    g_order.push_back("vpn");
    co_return;
  }
};

// Stands for a server that answers too late. It sleeps on the installed clock, so the 10 s pass
// only when a test advances the fake time.
struct SlowLogout : DeviceLogoutPort {
  int calls = 0;
  QCoro::Task<bool> logout() override {
    ++calls;
    co_await Clock::instance().sleep(10'000);
    co_return true;
  }
};

// Members are destroyed in reverse order, so the controller goes before the secret store it points
// to, and the fake clock goes last. The global hooks hold plain addresses of these members, so
// TearDown has to unhook them before the members die.
class SessionControllerTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeFrameClock frames;
  MemorySecretStore secrets;
  Reporter reporter;
  SessionController controller{&secrets};

  void SetUp() override {
    UiHost::setInstance(&ui);
    FrameClock::setInstance(&frames);
    g_order.clear();
    ServiceRegistry::instance().putExternal<SessionController>(&controller);
    ErrorReporter::setInstance(&reporter);
  }
  void TearDown() override {
    // Runs work still queued by the test, such as the token deletion after clearSession, while the
    // fakes it may use are still installed.
    pumpEvents();
    ServiceRegistry::instance().remove<SessionController>();
    ErrorReporter::setInstance(nullptr);
    UiHost::setInstance(nullptr);
    FrameClock::setInstance(nullptr);
  }
  // Fills both the stored token and the controller's own state, so a test can tell clearing one
  // from clearing the other.
  void signIn() {
    secrets.values.insert("auth_token", "tok");
    controller.setAuthData("tok");
    controller.setLoggedIn(true);
  }
};

}  // namespace

TEST_F(SessionControllerTest, RestoreReadsTheStoredToken) {
  secrets.values.insert("auth_token", "stored");
  controller.onInit();
  runTask(controller.restoreDone());
  EXPECT_TRUE(controller.loggedIn());
  EXPECT_EQ(controller.authData(), "stored");
  EXPECT_TRUE(SessionController::isLoggedIn());
}

// An empty stored token counts as no token, and a failed read ends signed out instead of throwing.
// The single exception counted after both restores shows that the empty token is not reported as
// an error.
TEST_F(SessionControllerTest, EmptyOrUnreadableTokenRestoresSignedOut) {
  secrets.values.insert("auth_token", "");
  runTask(controller.restore());
  EXPECT_FALSE(controller.loggedIn());

  secrets.failReads = 1;
  runTask(controller.restore());
  EXPECT_FALSE(controller.loggedIn());
  EXPECT_EQ(reporter.exceptions, 1);
}

// The doubles are registered as payments, users, tickets but expected as vpn, users, tickets,
// payments, so the order cannot come from registration.
TEST_F(SessionControllerTest, ClearSessionSweepsOnceInOrderAndShowsTheSignInScreen) {
  OrderedReset<AccountResetSlot::paymentWatcher> payments("payments");
  OrderedReset<AccountResetSlot::userService> users("users");
  OrderedReset<AccountResetSlot::ticketService> tickets("tickets");
  Vpn vpn;
  auto& registry = ServiceRegistry::instance();
  registry.putExternal<AccountResetAt<AccountResetSlot::paymentWatcher>>(&payments);
  registry.putExternal<AccountResetAt<AccountResetSlot::userService>>(&users);
  registry.putExternal<AccountResetAt<AccountResetSlot::ticketService>>(&tickets);
  registry.putExternal<VpnDisconnectPort>(&vpn);

  signIn();
  int loggedInChanges = 0;
  QObject::connect(&controller, &SessionController::loggedInChanged, [&] { ++loggedInChanges; });
  controller.clearSession();
  // This call must change nothing: below there is still one signal and one message, and that
  // message carries the first call's default reason http_401 and no path.
  controller.clearSession("APP_AUTH_INVALID_TOKEN", "/api/v1/app/user/info");  // already signed out
  EXPECT_FALSE(controller.loggedIn());
  EXPECT_TRUE(controller.authData().isEmpty());
  EXPECT_EQ(loggedInChanges, 1);
  EXPECT_EQ(g_order, (std::vector<QString>{"vpn", "users", "tickets", "payments"}));
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].first, "auth.session_cleared");
  EXPECT_EQ(reporter.messages[0].second.value("auth_reason"), "http_401");
  EXPECT_FALSE(reporter.messages[0].second.contains("auth_path"));
  // The sweep order was already checked without running the event loop, but the stored token is
  // only expected to be gone after it has run.
  pumpEvents();
  EXPECT_FALSE(secrets.values.contains("auth_token"));
  EXPECT_TRUE(ui.routes.isEmpty());
  // The redirect waits for a frame, so the sign-in route is expected only once the frames have
  // settled.
  frames.settle();
  EXPECT_EQ(ui.replaced, QStringList{"/login"});

  // The registry holds addresses of this test's locals, so they are taken out before the scope
  // ends.
  registry.remove<AccountResetAt<AccountResetSlot::paymentWatcher>>();
  registry.remove<AccountResetAt<AccountResetSlot::userService>>();
  registry.remove<AccountResetAt<AccountResetSlot::ticketService>>();
  registry.remove<VpnDisconnectPort>();
}

TEST_F(SessionControllerTest, ClearWithReasonAndPathAndSuppressedRedirect) {
  signIn();
  controller.setSuppressLoginRedirect(true);
  secrets.failDeletes = true;  // logged, the local state is cleared anyway
  controller.clearSession("local_reset", "/api/v1/app/x");
  EXPECT_FALSE(controller.loggedIn());
  // A reason passed by the caller takes the place of the default http_401, and a path, when given,
  // is added as its own tag.
  EXPECT_EQ(reporter.messages[0].second.value("auth_reason"), "local_reset");
  EXPECT_EQ(reporter.messages[0].second.value("auth_path"), "/api/v1/app/x");
  frames.settle();
  EXPECT_TRUE(ui.routes.isEmpty());
}

TEST_F(SessionControllerTest, SweepRemovesTheCheckoutCache) {
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage = runTask(LocalStorage::open(dirs.support()));
  runTask(storage->write("order_checkout_cache", QStringLiteral("{}")));
  runTask(storage->write("notices_read", QStringLiteral("{}")));
  ServiceRegistry::instance().putExternal<LocalStorage>(storage.get());
  signIn();
  controller.clearSession();
  pumpEvents();
  EXPECT_TRUE(storage->readString("order_checkout_cache").isEmpty());
  // The sweep removes chosen keys and does not wipe the storage: an unrelated entry has to
  // survive.
  EXPECT_EQ(storage->readString("notices_read"), "{}");
  ServiceRegistry::instance().remove<LocalStorage>();
  // The sweep's removal is written in passing; the test ends once it is on disk.
  runTask(storage->flushed());
  // Opening the folder again reads what reached the disk, where the checks above could be met by
  // the first object's memory alone.
  const auto reopened = runTask(LocalStorage::open(dirs.support()));
  EXPECT_FALSE(reopened->contains("order_checkout_cache"));
  EXPECT_TRUE(reopened->contains("notices_read"));
}

TEST_F(SessionControllerTest, LogoutBoundsTheServerSignOutToThreeSeconds) {
  SlowLogout device;
  ServiceRegistry::instance().putExternal<DeviceLogoutPort>(&device);
  signIn();
  // The probe starts the logout without waiting for it, so the state can be examined while the
  // server call is still asleep.
  TaskProbe<void> logout(controller.logout());
  EXPECT_FALSE(controller.loggedIn());  // at once
  EXPECT_EQ(device.calls, 1);
  // At 2,999 ms the logout is still waiting; one more millisecond reaches the 3,000 ms limit and
  // it must finish without failing, although the server has not answered.
  clock.advance(2'999);
  EXPECT_FALSE(logout.done());
  clock.advance(1);
  ASSERT_TRUE(detail::spinUntil([&] { return logout.done(); }, 2000));
  EXPECT_FALSE(logout.failed());
  EXPECT_TRUE(controller.authData().isEmpty());
  EXPECT_FALSE(secrets.values.contains("auth_token"));
  frames.settle();
  EXPECT_EQ(ui.routes, QStringList{"/login"});
  // Moves the clock from 3,000 to 13,000 ms, past the device's wake-up at 10,000, while the device
  // double still exists.
  clock.advance(10'000);
  ServiceRegistry::instance().remove<DeviceLogoutPort>();
}

// There is no signIn here, yet the VPN is disconnected and the sign-in route shown. The flag that
// suppresses the redirect for clearSession has no effect on logout, and a failing token deletion
// does not make it throw.
TEST_F(SessionControllerTest, LogoutSweepsEvenWhenSignedOutAndIgnoresTheRedirectFlag) {
  Vpn vpn;
  ServiceRegistry::instance().putExternal<VpnDisconnectPort>(&vpn);
  controller.setSuppressLoginRedirect(true);
  secrets.failDeletes = true;
  runTask(controller.logout());
  EXPECT_EQ(vpn.calls, 1);
  frames.settle();
  EXPECT_EQ(ui.routes, QStringList{"/login"});
  ServiceRegistry::instance().remove<VpnDisconnectPort>();
}

TEST(SecureStorageSecrets, AdaptsTheSealedStore) {
  TempAppDirs dirs;
  SealedStoreOptions options;
  options.freshInstall = true;
  options.folder = dirs.support();
  SecureStorage storage(std::make_shared<SealedStore>(options));
  SecureStorageSecrets secrets(&storage);
  runTask(secrets.write("auth_token", "abc"));
  EXPECT_EQ(runTask(secrets.read("auth_token")), "abc");
  runTask(secrets.remove("auth_token"));
  // After removal the read gives an empty optional, so a missing key is told apart from a stored
  // value.
  EXPECT_FALSE(runTask(secrets.read("auth_token")));
}
