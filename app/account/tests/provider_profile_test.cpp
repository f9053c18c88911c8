// The profile screens' controllers over the bound services against the local provider: the
// password change, the second factor with real codes, preferences, devices and the deletion.
#include "app/account/device_list_controller.h"
#include "app/account/password_change_controller.h"
#include "app/account/profile_account_services.h"
#include "app/account/profile_edit_controller.h"
#include "app/account/profile_screens.h"
#include "app/account/totp_controller.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/session_controller.h"
#include "app/service/data/user_api.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/service/device/device_repository.h"
#include "app/service/tests/service_fixture.h"
#include "sim/provider/routes/account_passwords.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/totp.h"
#include "test_support/temp_app_dirs.h"

#include <QPointer>

using namespace vosk;
using namespace vosk::test;

namespace {

constexpr const char* kPassword = "first password";

// Builds the client side by hand on top of the base fixture's server and session: API, repository,
// then user service, joined with the device parts into the account port that the controllers
// receive. Tests act through a controller and then compare both ends, the provider's store and the
// client's own user.
class ProviderProfile : public ServiceFixture {
 protected:
  void SetUp() override {
    // Comes first, since the server, the stack and the session used below belong to the base
    // fixture.
    ServiceFixture::SetUp();
    sim::AccountPasswords::set(demoUser(), kPassword);
    // The token has to belong to the demo user before signIn() uses it; an account without an id
    // counts as number 1.
    sim::Accounts::bindToken(server, "tok-demo", demoUser().value("id", qint64(1)));
    signIn("tok-demo");
    userApi = std::make_unique<UserApi>(&stack->api());
    userRepository = std::make_unique<UserRepository>(userApi.get());
    users = std::make_unique<UserService>(userRepository.get());
    devices = std::make_unique<DeviceRepository>(&stack->api());
    local = runTask(LocalStorage::open(dirs.support()));
    // Loads the user up front, as tests read users->user() without a further load.
    ASSERT_TRUE(runTask(users->refresh(true)));
    ProfileAccountServices::Parts parts;
    // The parts are plain pointers; the fixture keeps ownership and has to outlive the account's
    // use of them.
    parts.users = userRepository.get();
    parts.userService = users.get();
    parts.devices = devices.get();
    parts.deviceService = &stack->devices();
    parts.session = session.get();
    account = std::make_shared<ProfileAccountServices>(parts);
  }
  void TearDown() override {
    // The account goes first because it was built on pointers to the other services, then the user
    // service, and only then does the base fixture take down what they stand on.
    account.reset();
    users.reset();
    ServiceFixture::TearDown();
  }
  // A reference into the provider's live store: writing through it changes what the server
  // answers. Use it only while the account exists, since indexing an empty JSON array this way
  // would add a null entry.
  nlohmann::json& demoUser() { return server.store("accounts")["users"][0]; }
  // Computed for the fake clock's time in seconds. The result is dereferenced unchecked, so the
  // secret must be one that yields a code.
  QString codeNow(const QString& secret) { return *sim::Totp::code(secret, clock.nowMs() / 1000); }
  // Runs a task that sleeps on the fake clock (the 600 ms before the sign-out). Only short
  // waits are stepped over: a request's 20 s limit must not run out while its reply is still
  // on its way over loopback on a busy machine.
  template <typename T>
  void runWithClock(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    ASSERT_TRUE(detail::spinUntil(
        [&] {
          const qint64 due = clock.nextDueMs();
          // A negative due time means that nothing is waiting. With the clock at 5,000 a sleep due
          // at 5,600 is stepped over by 600, while a limit due at 25,000 is 20,000 away and is
          // left alone.
          if (due >= 0 && due - clock.monotonicMs() <= 1000) clock.advance(due - clock.monotonicMs());
          return probe.done();
        },
        10000));
  }

  // Declared before the storage opened inside it, so it is destroyed after it. The services below
  // follow the same rule: each stands after the one it points to.
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> local;
  std::unique_ptr<UserApi> userApi;
  std::unique_ptr<UserRepository> userRepository;
  std::unique_ptr<UserService> users;
  std::unique_ptr<DeviceRepository> devices;
  std::shared_ptr<ProfileAccountServices> account;
};

}  // namespace

// Takes a refused change first and an accepted one second, so the refusal is shown to leave both
// the session and the stored password untouched.
TEST_F(ProviderProfile, ChangesThePasswordAndSignsOut) {
  PasswordChangeController controller(account, nullptr);
  // Plain runTask is enough here: the refusal ends the task before the wait that precedes a
  // sign-out.
  runTask(controller.submitTask("wrong password", "second password", "second password"));
  EXPECT_EQ(ui.toasts.back().type, AppToastType::error);
  EXPECT_TRUE(session->loggedIn());
  EXPECT_TRUE(sim::AccountPasswords::verify(demoUser(), kPassword));

  runWithClock(controller.submitTask(kPassword, "second password", "second password"));
  EXPECT_TRUE(sim::AccountPasswords::verify(demoUser(), "second password"));
  // The provider's record must not carry the password under a plain "password" key.
  EXPECT_FALSE(demoUser().contains("password"));
  EXPECT_FALSE(session->loggedIn());
}

// Goes through the whole cycle twice, switching off once by password and once by code, and after
// the steps compares the provider's record with the client's user.
TEST_F(ProviderProfile, SetsUpAndSwitchesOffTheSecondFactorWithRealCodes) {
  TotpController controller(account);
  runTask(controller.setupTask());
  ASSERT_TRUE(controller.settingUp());
  const QString secret = controller.secret();
  // The provider stores the secret at set-up already, but the factor stays off until a code
  // confirms it, as the check two lines down shows.
  EXPECT_EQ(QString::fromStdString(demoUser()["totp_secret"].get<std::string>()), secret);
  EXPECT_TRUE(controller.otpauthUrl().startsWith("otpauth://totp/"));
  EXPECT_FALSE(users->user()->totpEnabled);

  // A wrong code is refused by the provider; the set-up stays.
  controller.setCode(codeNow(secret) == "000000" ? "111111" : "000000");
  // The code just set always differs from the current one: it is "000000", or "111111" in the rare
  // case that the real code is "000000".
  runTask(controller.confirmTask());
  EXPECT_TRUE(controller.settingUp());
  EXPECT_FALSE(demoUser().value("totp_enabled", false));
  // The secret must not leak into a message shown to the user, not even after a failed
  // confirmation.
  for (const auto& t : ui.toasts) EXPECT_FALSE(t.text.contains(secret)) << t.text.toStdString();

  controller.setCode(codeNow(secret));
  runTask(controller.confirmTask());
  EXPECT_FALSE(controller.settingUp());
  EXPECT_TRUE(demoUser().value("totp_enabled", false));
  ASSERT_TRUE(users->user());
  // The client's own copy has to follow the provider without a refresh by the test.
  EXPECT_TRUE(users->user()->totpEnabled);

  // Off by password: a wrong one keeps it on, the right one (as typed) switches it off.
  EXPECT_FALSE(runTask(controller.disableTask(QString("nope"), std::nullopt)));
  EXPECT_TRUE(demoUser().value("totp_enabled", false));
  EXPECT_TRUE(runTask(controller.disableTask(QString(kPassword), std::nullopt)));
  EXPECT_FALSE(demoUser().value("totp_enabled", false));
  EXPECT_FALSE(users->user()->totpEnabled);

  // On again, off by code.
  runTask(controller.setupTask());
  // The second set-up is read afresh: the codes below have to be computed from the secret now in
  // force.
  const QString second = controller.secret();
  controller.setCode(codeNow(second));
  runTask(controller.confirmTask());
  ASSERT_TRUE(users->user()->totpEnabled);
  EXPECT_TRUE(runTask(controller.disableTask(std::nullopt, codeNow(second))));
  EXPECT_FALSE(users->user()->totpEnabled);
}

TEST_F(ProviderProfile, SavesAPreferenceAndResetsTheToken) {
  ProfileEditController controller(account, nullptr);
  controller.setUser(users->user());
  // The switch has to start on, otherwise saving false would change nothing and prove nothing.
  ASSERT_TRUE(controller.remindTraffic());
  runTask(controller.saveTask("remindTraffic", false));
  EXPECT_EQ(demoUser()["remind_traffic"], 0);
  EXPECT_EQ(users->user()->remindTraffic, 0);
  // Compares the whole body, so it also fails if preferences that were not touched are sent along.
  EXPECT_EQ(server.requestsTo(UserApi::kUpdatePath).last().json(), nlohmann::json({{"remind_traffic", 0}}));

  // The answer is set beforehand because the task asks for a confirmation while it runs.
  ui.answerConfirm(true);
  runTask(controller.resetSubscribeTokenTask());
  // Shows only that a token is stored now; its value is not compared with an earlier one.
  EXPECT_TRUE(demoUser().contains("subscribe_token"));
  EXPECT_EQ(ui.toasts.back().text, "T(profile.reset_subscribe_token.done)");
}

TEST_F(ProviderProfile, ListsRenamesAndRemovesDevices) {
  // A second installation of the account.
  server.store("accounts");
  DeviceListController controller(account, local.get());
  runTask(controller.loadTask());
  ASSERT_GE(controller.deviceCount(), 1);
  const QString self = account->currentDeviceId();
  ASSERT_FALSE(self.isEmpty());
  EXPECT_TRUE(controller.rows()[0].toMap()["current"].toBool());

  // An empty string reports success here, and the row's title then shows the new name.
  EXPECT_EQ(runTask(controller.saveNicknameTask(self, "Desk")), "");
  EXPECT_EQ(controller.rows()[0].toMap()["title"].toString(), "Desk");

  // The account's own devices, as a sign-in here would have listed it.
  demoUser()["devices"] = nlohmann::json::array({self.toStdString()});
  // An id the account does not hold is refused: nothing is removed.
  ui.answerConfirm(true);
  // The question is answered with yes, so it is the provider's refusal and not a cancelled dialog
  // that keeps the device active.
  runTask(controller.kickTask(self + "-unknown"));
  EXPECT_EQ(server.device(self)->status, "active");

  ui.answerConfirm(true);
  runTask(controller.kickTask(self));
  EXPECT_EQ(server.device(self)->status, "kicked");
  // The removed device is gone from the controller's list as well, without another load by the
  // test.
  EXPECT_EQ(controller.deviceCount(), 0);
}

TEST_F(ProviderProfile, DeletesTheAccountWithThePasswordAsTyped) {
  ProfileEditController controller(account, nullptr);
  // The leading space must reach the provider untrimmed and be refused. A failure comes back as a
  // string, here an empty one; std::nullopt stands for success.
  EXPECT_EQ(runTask(controller.deleteAccountTask(QString(" ") + kPassword)), QString(""));
  EXPECT_EQ(server.store("accounts")["users"].size(), 1u);
  EXPECT_EQ(runTask(controller.deleteAccountTask(kPassword)), std::nullopt);
  EXPECT_EQ(server.store("accounts")["users"].size(), 0u);
  // Deleting does not wait for the sign-out, which is a separate static step. It takes the account
  // port itself, so it needs no controller, and it sleeps on the fake clock, hence runWithClock.
  runWithClock(ProfileEditController::signOutAfterDelay(account));
  EXPECT_FALSE(session->loggedIn());
}

namespace {

// The account screens' controllers as the pages get them (over the registered services, with a
// port the page holds), and the page popped while the request is out.
struct PopCase {
  const char* name;
  // Starts the request the way the page's button does.
  std::function<void(ProfileScreens&, QObject* page, class ProviderProfilePop&)> start;
  // The request's whole effect has arrived.
  std::function<bool(class ProviderProfilePop&)> settled;
};

class ProviderProfilePop : public ProviderProfile, public ::testing::WithParamInterface<PopCase> {
 protected:
  void SetUp() override {
    ProviderProfile::SetUp();
    // The controllers made by ProfileScreens find their services in this registry. The entries are
    // borrowed pointers; the fixture remains the owner.
    auto& registry = ServiceRegistry::instance();
    registry.putExternal<UserRepository>(userRepository.get());
    registry.putExternal<UserService>(users.get());
    registry.putExternal<DeviceRepository>(devices.get());
  }
  void TearDown() override {
    // The entries are removed before the base class destroys the services, as the registry
    // outlives this test.
    auto& registry = ServiceRegistry::instance();
    registry.remove<DeviceRepository>();
    registry.remove<UserService>();
    registry.remove<UserRepository>();
    ProviderProfile::TearDown();
  }

 public:
  // These members are public because the functions in the PopCase table are not part of the class
  // and cannot reach the protected ones.
  bool totpEnabled() const { return users->user() && users->user()->totpEnabled; }
  bool autoRenewal() const { return users->user() && users->user()->autoRenewal == 1; }
  using ProviderProfile::codeNow;
  using ProviderProfile::demoUser;
  SessionController& signedIn() { return *session; }
  bool reloadUser() { return runTask(users->refresh(true)); }
};

TEST_P(ProviderProfilePop, ThePageMayGoWhileItsRequestIsOut) {
  const PopCase& c = GetParam();
  ProfileScreens screens;
  // A bare QObject is enough to play the page: the controllers only need an owner that can be
  // deleted.
  QPointer<QObject> page = new QObject;
  c.start(screens, page, *this);
  // Deleted right after the start, with no event loop turn in between, so the reply can only
  // arrive once the page is gone.
  delete page;
  bool settled = false;
  ASSERT_TRUE(detail::spinUntil(
      [&] {
        // The same rule as in runWithClock: short sleeps are skipped, long request limits are not.
        const qint64 due = clock.nextDueMs();
        if (due >= 0 && due - clock.monotonicMs() <= 1000) clock.advance(due - clock.monotonicMs());
        return settled = c.settled(*this);
      },
      10000));
  EXPECT_TRUE(settled);
}

INSTANTIATE_TEST_SUITE_P(
    EveryAccountRequest, ProviderProfilePop,
    ::testing::Values(
        PopCase{"PasswordChange",
                [](ProfileScreens& s, QObject* page, ProviderProfilePop&) {
                  auto* c = qobject_cast<PasswordChangeController*>(s.passwordChange(page));
                  c->submit(kPassword, "second password", "second password");
                },
                [](ProviderProfilePop& t) {
                  // Both effects are required: the provider holds the new password and the delayed
                  // sign-out has happened without the page.
                  return !t.signedIn().loggedIn() && sim::AccountPasswords::verify(t.demoUser(), "second password");
                }},
        PopCase{"AccountDeletion",
                [](ProfileScreens& s, QObject* page, ProviderProfilePop&) {
                  qobject_cast<ProfileEditController*>(s.profileEdit(page))->deleteAccount(kPassword);
                },
                [](ProviderProfilePop& t) { return !t.signedIn().loggedIn(); }},
        PopCase{"PreferenceSave",
                [](ProfileScreens& s, QObject* page, ProviderProfilePop& t) {
                  // Settling waits for renewal to be on, so the demo user has to start with it
                  // off; otherwise this would save false and the wait would run out.
                  qobject_cast<ProfileEditController*>(s.profileEdit(page))->save("autoRenewal", !t.autoRenewal());
                },
                [](ProviderProfilePop& t) { return t.autoRenewal(); }},
        PopCase{"SecondFactorConfirm",
                [](ProfileScreens& s, QObject* page, ProviderProfilePop& t) {
                  auto* c = qobject_cast<TotpController*>(s.totp(page));
                  // Fetching the secret is completed while the page exists; only the confirmation
                  // is left in flight when it goes.
                  runTask(c->setupTask());
                  c->setCode(t.codeNow(c->secret()));
                  c->confirm();
                },
                [](ProviderProfilePop& t) { return t.totpEnabled(); }},
        PopCase{"SecondFactorSwitchOff",
                [](ProfileScreens& s, QObject* page, ProviderProfilePop& t) {
                  // Switches the factor on directly in the provider's store; the reload below then
                  // brings the client in line before the request starts.
                  t.demoUser()["totp_enabled"] = true;
                  t.demoUser()["totp_secret"] = "JBFHX9CSUMMI2IFV";
                  ASSERT_TRUE(t.reloadUser() && t.totpEnabled());
                  // Only the password is given, the code stays empty. Settling needs the
                  // provider's flag to be off, with a missing flag counting as still on, and the
                  // client's user to have followed.
                  qobject_cast<TotpController*>(s.totp(page))->disable(kPassword, QString());
                },
                [](ProviderProfilePop& t) { return !t.demoUser().value("totp_enabled", true) && !t.totpEnabled(); }}),
    [](const ::testing::TestParamInfo<PopCase>& info) { return std::string(info.param.name); });

}  // namespace
