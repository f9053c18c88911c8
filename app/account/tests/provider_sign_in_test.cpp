// Signing in against the local provider server: registration with an e-mail code, quick
// registration, sign-in (with a second factor, past the device limit) and sign-out, through the
// sign-in controller and the whole client transport.
#include "app/service/tests/service_fixture.h"

#include "app/account/auth_api.h"
#include "app/account/auth_repository.h"
#include "app/account/auth_session.h"
#include "app/account/credentials_store.h"
#include "app/account/device_limit_dialog.h"
#include "app/account/invite_api.h"
#include "app/account/login_controller.h"
#include "app/account/totp_login_prompt.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/preferences_store.h"
#include "app/service/device/device_repository.h"
#include "app/service/device/device_service.h"
#include "sim/provider/routes/account_passwords.h"
#include "sim/provider/routes/auth_routes.h"
#include "sim/provider/totp.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

constexpr const char* kDemoEmail = "demo@vosk.test";
constexpr const char* kDemoPassword = "demo-password-1";

class ProviderSignInTest : public ServiceFixture {
 protected:
  // Members go in reverse order of declaration, so what is built on another object's raw pointer
  // is declared after it: the session before its repository, the repository before its API client,
  // and the temporary folders last of all.
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> local;
  std::unique_ptr<AuthApi> authApi;
  std::unique_ptr<AuthRepository> repository;
  std::unique_ptr<AuthSession> auth;
  std::unique_ptr<InviteApi> invites;
  std::unique_ptr<DeviceRepository> devices;
  std::unique_ptr<CredentialsStore> credentials;

  // The base fixture comes first because the transport stack it builds is needed for the API
  // clients below. The session controller is registered before the objects that work with it are
  // made.
  void SetUp() override {
    ServiceFixture::SetUp();
    local = runTask(LocalStorage::open(dirs.support()));
    session = std::make_unique<SessionController>(&secrets);
    ServiceRegistry::instance().putExternal<SessionController>(session.get());
    authApi = std::make_unique<AuthApi>(&stack->api());
    repository = std::make_unique<AuthRepository>(authApi.get());
    auth = std::make_unique<AuthSession>(session.get(), repository.get(), &secrets);
    invites = std::make_unique<InviteApi>(&stack->api());
    devices = std::make_unique<DeviceRepository>(&stack->api());
    credentials = std::make_unique<CredentialsStore>(&secrets, local.get(),
                                                     [folder = dirs.support()] { return PreferencesStore::open(folder); });
    sim::AccountPasswords::set(demo(), kDemoPassword);
  }

  // Returns a live reference into the server's store, so a write through it changes what the
  // server sees at once. Call it again rather than keep the reference: a registration that adds a
  // user may move the array's elements.
  nlohmann::json& demo() { return server.store("accounts")["users"][0]; }

  // A second call gives a fresh controller over the same stores, which is how a restart of the
  // sign-in page is played. The callbacks hold raw pointers to fixture members, so the controller
  // must go before the fixture does; a local in the test body meets this.
  std::unique_ptr<LoginController> controller() {
    LoginController::Dependencies deps;
    deps.storage = local.get();
    deps.session = auth.get();
    deps.credentials = credentials.get();
    deps.invites = invites.get();
    DeviceRepository* repo = devices.get();
    deps.kickDevice = [repo](QString id, QString token) { return repo->kick(id, token); };
    DeviceService* service = &stack->devices();
    // Asked at call time, since the device may have no identity yet when the controller is built;
    // it then yields an empty id.
    deps.currentDeviceId = [service] { return service->identity() ? service->identity()->deviceId : QString(); };
    deps.builtInInviteCode = sim::AuthRoutes::kBuiltInInviteCode;
    auto c = std::make_unique<LoginController>(std::move(deps));
    c->init();
    return c;
  }

  template <typename T>
  T* sheetContent(const char* name) {
    // Looks at the newest sheet and gives null when there is none, or when the named property is
    // missing or of another type. Call it once for a sheet, as each call adds a connection.
    if (ui.sheets.empty()) return nullptr;
    auto* object = qobject_cast<T*>(ui.sheets.back().properties.value(name).template value<QObject*>());
    // Stands in for the real sheet host: a close request from the content completes the sheet. The
    // queued connection lets the emitting method return before the waiting flow resumes and
    // possibly destroys the content.
    if (object)
      QObject::connect(object, &T::closeRequested, object, [this](const QVariant& v) { ui.completeSheet(v); },
                       Qt::QueuedConnection);
    return object;
  }

  // For flows that stop halfway for an answer. The limit turns a flow that never gets there into a
  // failed assertion instead of a hang.
  static bool settle(const std::function<bool()>& done) { return detail::spinUntil(done, 15000); }

  // Asks the server who is signed in instead of reading client state, so a match also shows that
  // the stored session is accepted.
  QString signedInEmail() {
    const HttpResponse info = post("/api/v1/app/user/info");
    return QString::fromStdString(info.body["data"].value("email", std::string()));
  }
};

}  // namespace

TEST_F(ProviderSignInTest, RegisterWithEmailCodeThenSignOut) {
  auto c = controller();
  c->setMode(int(AuthMode::registerAccount));
  c->setEmail("fresh@vosk.test");
  runTask(c->sendEmailCodeAsync());
  // Comparing the whole list also shows that no error toast came with it.
  ASSERT_EQ(ui.toastTexts(), QStringList{"T(auth.codeSent)"});
  // No mail is sent here, so the code is read from the server's own pending entry.
  const QString code = sim::AuthRoutes::pendingEmailCode(server, "fresh@vosk.test");
  ASSERT_EQ(code.size(), 6);

  c->setPassword("fresh-password");
  c->setConfirmPassword("fresh-password");
  c->setEmailCode(code);
  runTask(c->submitAsync());
  ASSERT_TRUE(session->loggedIn()) << ui.toastTexts().join("|").toStdString();
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});
  EXPECT_EQ(credentials->first()->email, "fresh@vosk.test");
  // The data routes answer for the new account.
  EXPECT_EQ(signedInEmail(), "fresh@vosk.test");
  // The provider keeps a hash, never the password.
  const std::string stored = server.store("accounts").dump();
  EXPECT_EQ(stored.find("fresh-password"), std::string::npos);

  runTask(session->logout());
  frames.settle();
  EXPECT_FALSE(session->loggedIn());
  EXPECT_FALSE(secrets.values.contains("auth_token"));
  // The list still holds the earlier "/shell", so the latest entry is the one to check.
  EXPECT_EQ(ui.replaced.last(), "/login");
  // The remembered sign-in survives the sign-out.
  EXPECT_EQ(credentials->first()->email, "fresh@vosk.test");
}

TEST_F(ProviderSignInTest, QuickRegistrationCredentialsSignInAgain) {
  auto c = controller();
  runTask(c->checkBuiltInInvite());
  EXPECT_TRUE(c->builtInInviteUsable());
  c->setMode(int(AuthMode::quickRegister));
  // A probe rather than runTask, because the flow waits for the result dialog to be confirmed and
  // would not finish by itself.
  TaskProbe<void> flow(c->submitAsync());
  // Also stops when the flow ends early, so that a failure shows up in the next assertion with its
  // toasts.
  ASSERT_TRUE(settle([&] { return !ui.confirms.empty() || flow.done(); }));
  ASSERT_EQ(ui.confirms.size(), 1u) << ui.toastTexts().join("|").toStdString();
  ASSERT_TRUE(session->loggedIn());
  // While the dialog is still open, the session is already live and the generated credentials are
  // already saved. The copy is kept to compare with after the sign-out.
  const SavedCredential generated = *credentials->first();
  EXPECT_TRUE(generated.email.endsWith("@quick.vosk.test"));
  EXPECT_GE(generated.password.size(), 8);
  EXPECT_EQ(signedInEmail(), generated.email);
  ui.completeConfirm(true);
  ASSERT_TRUE(settle([&] { return flow.done(); }));
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});

  runTask(session->logout());
  auto again = controller();  // prefilled with the generated account
  EXPECT_EQ(again->email(), generated.email);
  // Nothing is typed, so this succeeds only if the password was restored along with the e-mail.
  runTask(again->submitAsync());
  EXPECT_TRUE(session->loggedIn());
  EXPECT_EQ(signedInEmail(), generated.email);
}

TEST_F(ProviderSignInTest, SignInWithPasswordAndWithSecondFactor) {
  auto c = controller();
  c->setEmail(kDemoEmail);
  c->setPassword("wrong-password");
  runTask(c->submitAsync());
  EXPECT_FALSE(session->loggedIn());
  EXPECT_EQ(ui.toasts.back().text, "Incorrect e-mail or password");

  const QString secret = sim::Totp::generateSecret();
  // The second factor is switched on directly in the server's store, so the next submit with the
  // right password must stop at the prompt.
  demo()["totp_secret"] = secret.toStdString();
  demo()["totp_enabled"] = true;
  c->setPassword(kDemoPassword);
  TaskProbe<void> flow(c->submitAsync());
  ASSERT_TRUE(settle([&] { return !ui.sheets.empty(); }));
  auto* prompt = sheetContent<TotpLoginPrompt>("prompt");
  ASSERT_NE(prompt, nullptr);
  // Computed from the server's clock, as that is the one the code is checked against.
  const QString good = *sim::Totp::code(secret, server.nowSec());
  QString bad = good;
  // Adding 5 modulo 10 always gives another digit, for example 7 becomes 2, so the code keeps its
  // length and differs in its first place.
  bad[0] = QChar('0' + (good[0].digitValue() + 5) % 10);
  prompt->setCode(bad);
  runTask(prompt->submitAsync());
  EXPECT_EQ(ui.toasts.back().text, "The verification code is not valid");
  EXPECT_FALSE(session->loggedIn());

  // The same prompt takes the second try: a refused code leaves the sheet open and the sign-in
  // waiting.
  prompt->setCode(good);
  runTask(prompt->submitAsync());
  ASSERT_TRUE(settle([&] { return flow.done(); }));
  EXPECT_TRUE(session->loggedIn());
  EXPECT_EQ(signedInEmail(), kDemoEmail);
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});
}

TEST_F(ProviderSignInTest, SignInPastTheDeviceLimitByRemovingADevice) {
  // One device allowed and one already listed, so this client's own device is over the limit.
  demo()["device_limit"] = 1;
  demo()["devices"] = nlohmann::json::array({"old-laptop-7f3a"});
  auto c = controller();
  c->setEmail(kDemoEmail);
  c->setPassword(kDemoPassword);
  TaskProbe<void> flow(c->submitAsync());
  ASSERT_TRUE(settle([&] { return !ui.sheets.empty() || flow.done(); }));
  auto* dialog = sheetContent<DeviceLimitDialog>("dialog");
  ASSERT_NE(dialog, nullptr) << ui.toastTexts().join("|").toStdString();
  EXPECT_EQ(dialog->info().limit, 1);
  ASSERT_EQ(dialog->devices().size(), 1);
  // The device was stored as a bare id without a name, so the row shows the first six characters
  // of the id.
  EXPECT_EQ(dialog->devices()[0].toMap()["name"], "old-la");
  EXPECT_FALSE(session->loggedIn());

  const QByteArray token = dialog->info().managementToken.toUtf8();
  ASSERT_FALSE(token.isEmpty());
  dialog->select("old-laptop-7f3a");
  // Given ahead of time, since runTask stays inside continueLoginAsync until it ends and leaves no
  // moment to answer its question.
  ui.answerConfirm(true);
  runTask(dialog->continueLoginAsync());
  // The sheet is completed through the queued connection, so the outer sign-in may finish a little
  // after the dialog's own task.
  ASSERT_TRUE(settle([&] { return flow.done(); }));
  ASSERT_TRUE(session->loggedIn()) << ui.toastTexts().join("|").toStdString();
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});

  // The removal went out under the management token, not a session.
  const auto kicks = server.requestsTo(sim::AuthRoutes::kKickPath);
  ASSERT_EQ(kicks.size(), 1);
  EXPECT_EQ(kicks[0].header("Authorization"), "Bearer " + token);
  const nlohmann::json accountDevices = demo()["devices"];
  // Still one entry: the removed device made room and this client's id took its place.
  ASSERT_EQ(accountDevices.size(), 1u);
  EXPECT_EQ(QString::fromStdString(accountDevices[0].get<std::string>()), stack->devices().identity()->deviceId);
}

TEST_F(ProviderSignInTest, RefusedManagementTokenLeavesTheSessionAlone) {
  SessionController& s = *session;
  s.setAuthData("Bearer live");
  s.setLoggedIn(true);
  // The refusal must reach the caller as an exception without being taken for the end of the live
  // session, which was not what the request was sent under.
  EXPECT_THROW(runTask(devices->kick("some-device", QStringLiteral("expired-token"))), TransportError);
  EXPECT_TRUE(s.loggedIn());
}
