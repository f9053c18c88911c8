// The sign-in controller over scripted auth replies: the session operations, the remembered
// sign-ins and the key-value store are the real ones, the dialogs and sheets are scripted.
#include "app/account/auth_api.h"
#include "app/account/auth_repository.h"
#include "app/account/auth_session.h"
#include "app/account/credentials_store.h"
#include "app/account/device_limit_dialog.h"
#include "app/account/invite_api.h"
#include "app/account/login_binding.h"
#include "app/account/login_controller.h"
#include "app/account/quick_register_dialog.h"
#include "app/account/totp_login_prompt.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/preferences_store.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/shell/frame/app_routes.h"
#include "app/foundation/text_lookup.h"
#include "app/service/transport/api_exception.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/memory_secret_store.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <gtest/gtest.h>
#include <deque>

using namespace vosk;
using namespace vosk::test;

namespace {

// A service refusal with the given code. The message repeats the code, so a test can tell the
// service's own text from a generic error in a toast.
ApiException apiError(const char* code, std::optional<Json> data = std::nullopt) {
  ApiException::Fields f;
  f.message = QStringLiteral("server says %1").arg(code);
  f.statusCode = 400;
  f.errorCode = QString::fromLatin1(code);
  f.data = std::move(data);
  return ApiException(std::move(f));
}

// The smallest complete sign-in reply. Tests pass another `value` to change the auth data; an
// empty one makes the reply unusable.
Json session(const char* value = "Bearer s-1") {
  return Json{{"data", {{"auth_data", value}, {"token", "t-1"}, {"user_id", "42"}}}};
}

// Records each request and answers from a queue (a reply body, or an error to throw).
class ScriptedAuthApi : public AuthApi {
 public:
  ScriptedAuthApi() : AuthApi(nullptr) {}
  struct Request {
    QString path;
    Json body;
  };
  std::vector<Request> requests;
  // Functions rather than bodies, so that replies and errors share one queue and come out in the
  // order they were scripted.
  std::deque<std::function<Json()>> replies;

  void reply(Json body) { replies.push_back([body] { return body; }); }
  void fail(ApiException e) { replies.push_back([e]() -> Json { throw e; }); }
  // The keys in the order the body holds them; tests compare the list to see both which fields
  // were sent and how they were arranged.
  QStringList keysOf(size_t i) const {
    QStringList out;
    for (const auto& [k, v] : requests.at(i).body.items()) out << QString::fromStdString(k);
    return out;
  }

 protected:
  QCoro::Task<Json> post(QString path, Json body) override {
    requests.push_back({path, body});
    // The request is recorded before this throw, so even an unexpected one shows up in `requests`.
    if (replies.empty()) throw std::runtime_error("no scripted reply");
    auto next = replies.front();
    // Removed before it is called: a scripted error leaves through an exception and must not be
    // served again to the next request.
    replies.pop_front();
    co_return next();
  }
};

// Answers the check of the built-in invitation code from `answer`, whatever code is passed, and
// counts the calls.
class ScriptedInviteApi : public InviteApi {
 public:
  ScriptedInviteApi() : InviteApi(nullptr) {}
  std::optional<bool> answer;  // none: the check fails
  int calls = 0;
  QCoro::Task<bool> checkBuiltIn(QString) override {
    ++calls;
    if (!answer) throw std::runtime_error("offline");
    co_return *answer;
  }
};

// Members are built from top to bottom and destroyed in reverse, so the scopes, the storage and
// the secret store stand before the objects that take pointers to them. The clock and the UI host
// are replaced for the life of each test.
class LoginControllerTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> local = runTask(LocalStorage::open(dirs.support()));
  MemorySecretStore secrets;
  SessionController sessionController{&secrets};
  ScriptedAuthApi api;
  AuthRepository repository{&api};
  AuthSession auth{&sessionController, &repository, &secrets};
  // Shares the secret store with the session, so failWrites affects the token and the remembered
  // sign-ins together.
  CredentialsStore credentials{&secrets, local.get(), [folder = dirs.support()] { return PreferencesStore::open(folder); }};
  ScriptedInviteApi invites;
  struct Kick {
    QString deviceId, token;
  };
  std::vector<Kick> kicks;

  void SetUp() override {
    // Texts become their key followed by the parameters, as in "validator.password.tooShort
    // min=8", so tests can check both without a translation.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      QString out = key;
      for (const auto& [name, value] : params) out += " " + name + "=" + value;
      return out;
    });
  }
  // The lookup is global, so it is reset to keep it out of later tests.
  void TearDown() override { TextLookup::install({}); }

  // Each call acts as a newly opened sign-in page over the same stores. Events are pumped after
  // init(), so work it has queued can run before the test looks at the form.
  std::unique_ptr<LoginController> make() {
    LoginController::Dependencies deps;
    deps.storage = local.get();
    deps.session = &auth;
    deps.credentials = &credentials;
    deps.invites = &invites;
    // Records the request and reports success; no test here has a removal refused.
    deps.kickDevice = [this](QString id, QString token) -> QCoro::Task<bool> {
      kicks.push_back({id, token});
      co_return true;
    };
    deps.currentDeviceId = [] { return QStringLiteral("dev-here"); };
    deps.builtInInviteCode = QStringLiteral("VOSKDESK");
    auto c = std::make_unique<LoginController>(std::move(deps));
    c->init();
    pumpEvents();
    return c;
  }

  // Answers the open sheet when its content asks to close.
  template <typename T>
  T* sheetObject(size_t index, const char* name) {
    EXPECT_GT(ui.sheets.size(), index);
    if (ui.sheets.size() <= index) return nullptr;
    auto* object = qobject_cast<T*>(ui.sheets[index].properties.value(name).template value<QObject*>());
    if (object)
      // Queued, as the sheet's own close would be: the content is not torn down inside its signal.
      QObject::connect(object, &T::closeRequested, object, [this](const QVariant& v) { ui.completeSheet(v); },
                       Qt::QueuedConnection);
    return object;
  }

  // Lets the loopback-free steps that follow (store writes) run to the end.
  static bool finished(TaskProbe<void>& flow) { return detail::spinUntil([&] { return flow.done(); }, 5000); }

  static void fill(LoginController& c, const QString& email, const QString& password) {
    c.setEmail(email);
    c.setPassword(password);
  }
};

}  // namespace

TEST_F(LoginControllerTest, PrefillsTheLastRememberedSignInElseTheLastEmail) {
  // With no remembered sign-in, only the address can be filled in and the password stays empty.
  runTask(local->write(QStringLiteral("last_email"), QStringLiteral("last@x.io")));
  auto plain = make();
  EXPECT_EQ(plain->email(), "last@x.io");
  EXPECT_EQ(plain->password(), "");

  runTask(credentials.remember("older@x.io", "pw-older"));
  runTask(credentials.remember("recent@x.io", "pw-recent"));
  auto c = make();
  // Two sign-ins are remembered; the later one wins over both the older one and last_email.
  EXPECT_EQ(c->email(), "recent@x.io");
  EXPECT_EQ(c->password(), "pw-recent");
  // A remembered password stays hidden until the user edits it.
  EXPECT_FALSE(c->canRevealPassword());
  c->togglePasswordVisible();
  // The toggle has no effect while revealing is not allowed.
  EXPECT_FALSE(c->passwordVisible());
  c->setPassword("pw-recent!");
  // One edit is enough: the text is now the user's own and may be shown.
  EXPECT_TRUE(c->canRevealPassword());
  c->togglePasswordVisible();
  EXPECT_TRUE(c->passwordVisible());

  // forget empties the form; back to login refills it by the prefill rule, not from what was typed.
  c->setMode(int(AuthMode::forget));
  EXPECT_EQ(c->email(), "");
  c->setEmail("typed@x.io");
  c->setMode(int(AuthMode::login));
  EXPECT_EQ(c->email(), "recent@x.io");
  EXPECT_EQ(c->password(), "pw-recent");
  // The refilled password is a remembered one again, so the visibility chosen before the mode
  // changes does not carry over.
  EXPECT_FALSE(c->passwordVisible());
}

TEST_F(LoginControllerTest, SignInStoresTheSessionRemembersItAndOpensTheShell) {
  // Seeded only to see that a successful sign-in clears it.
  runTask(local->write(QStringLiteral("invite.ip_match_code"), QStringLiteral("ABC")));
  api.reply(session());
  auto c = make();
  // The blanks around the address are expected to be gone from the request and from both stores.
  // The password has five characters, fewer than registration would accept.
  fill(*c, "  user@x.io ", "short");  // sign-in asks only for a password
  runTask(c->submitAsync());
  ASSERT_EQ(api.requests.size(), 1u);
  EXPECT_EQ(api.requests[0].path, "/api/v1/app/auth/login");
  EXPECT_EQ(api.keysOf(0), (QStringList{"email", "password"}));
  EXPECT_EQ(api.requests[0].body["email"], "user@x.io");
  EXPECT_TRUE(sessionController.loggedIn());
  EXPECT_EQ(sessionController.authData(), "Bearer s-1");
  EXPECT_EQ(sessionController.token(), "t-1");
  EXPECT_EQ(secrets.values.value("auth_token"), "Bearer s-1");
  EXPECT_EQ(local->readString("last_email"), "user@x.io");
  EXPECT_EQ(credentials.first()->email, "user@x.io");
  EXPECT_EQ(credentials.first()->password, "short");
  EXPECT_TRUE(local->readString("invite.ip_match_code").isEmpty());
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});
  EXPECT_FALSE(c->busy());
}

// The sign-in page can close (the window quitting) while the address is being written: the
// sign-in is still remembered, and nothing of the closed page is touched or opened.
TEST_F(LoginControllerTest, APageClosedWhileTheSignInIsWrittenStillRemembersIt) {
  api.reply(session());
  auto c = make();
  fill(*c, "user@x.io", "pw-kept");
  // The probe starts the flow without waiting for its end, which lets the test stop between two of
  // its steps.
  TaskProbe<void> flow(c->submitAsync());
  // The session is set before the address and the credentials are written; the next checks pin
  // down exactly where the flow is suspended.
  ASSERT_TRUE(sessionController.loggedIn());
  // The address is in the store's memory and its file write is out.
  ASSERT_EQ(local->readString("last_email"), "user@x.io");
  ASSERT_FALSE(flow.done());
  ASSERT_EQ(credentials.count(), 0);
  // Destroys the controller while its coroutine is suspended. What follows must work without it.
  c.reset();
  ASSERT_TRUE(finished(flow));
  EXPECT_NO_THROW(flow.get());
  ASSERT_EQ(credentials.count(), 1);
  EXPECT_EQ(credentials.first()->password, "pw-kept");
  // With the page gone there must be no navigation, although the sign-in itself succeeded.
  EXPECT_TRUE(ui.replaced.isEmpty());
}

TEST_F(LoginControllerTest, FormRulesStopBeforeAnyRequest) {
  auto c = make();
  fill(*c, "not-an-email", "");
  // Both fields are checked in one pass, so two errors appear together rather than one after the
  // other.
  runTask(c->submitAsync());
  EXPECT_EQ(c->emailError(), "validator.email.invalid");
  EXPECT_EQ(c->passwordError(), "validator.password.required");

  c->setMode(int(AuthMode::registerAccount));
  // "short" has 5 of the 8 characters that registration requires, and the confirmation differs as
  // well.
  fill(*c, "new@x.io", "short");
  c->setConfirmPassword("other");
  runTask(c->submitAsync());
  EXPECT_EQ(c->passwordError(), "validator.password.tooShort min=8");
  EXPECT_EQ(c->confirmError(), "auth.passwordMismatch");

  c->setMode(int(AuthMode::forget));
  // Address, password and confirmation are all valid here, so the missing e-mail code is the only
  // thing left to stop the request.
  fill(*c, "new@x.io", "long-enough");
  c->setConfirmPassword("long-enough");
  runTask(c->submitAsync());
  EXPECT_EQ(c->codeError(), "auth.emailCodeRequired");
  // Holds for all three submits above. No reply is scripted either, so a request would have
  // failed.
  EXPECT_TRUE(api.requests.empty());
}

TEST_F(LoginControllerTest, MigrationIsAskedAndTheLoginRepeatedWhenConfirmed) {
  api.fail(apiError("APP_MIGRATE_REQUIRED"));
  auto c = make();
  fill(*c, "old@x.io", "pw");
  // A declined migration ends quietly: no second request, and no error toast, since the user made
  // the choice.
  ui.answerConfirm(false);
  runTask(c->submitAsync());
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(ui.confirms[0].title, "auth.migrate.title");
  EXPECT_EQ(api.requests.size(), 1u);
  EXPECT_TRUE(ui.toasts.empty());

  // The second attempt is refused first and then accepted, which adds two requests to the earlier
  // one. The repeated login is therefore at index 2, and it carries the consent.
  api.fail(apiError("APP_MIGRATE_REQUIRED"));
  api.reply(session());
  ui.answerConfirm(true);
  runTask(c->submitAsync());
  ASSERT_EQ(api.requests.size(), 3u);
  EXPECT_EQ(api.requests[2].body["confirm_migrate"], true);
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});
}

TEST_F(LoginControllerTest, SecondFactorPromptChecksTheCodeAndKeepsTheSheetOnRejection) {
  api.fail(apiError("APP_TOTP_REQUIRED"));
  auto c = make();
  fill(*c, "tfa@x.io", "pw");
  // The sheet is left unanswered, so the flow has to stay suspended while the prompt is exercised.
  TaskProbe<void> flow(c->submitAsync());
  pumpEvents();
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_EQ(ui.sheets[0].options.title, "login.totp.title");
  auto* prompt = sheetObject<TotpLoginPrompt>(0, "prompt");
  ASSERT_NE(prompt, nullptr);

  // Characters other than digits are dropped, which leaves 12345. Five digits are too few, so the
  // prompt reports an error and sends nothing.
  prompt->setCode("12a34-5");
  EXPECT_EQ(prompt->code(), "12345");
  runTask(prompt->submitAsync());
  EXPECT_EQ(prompt->error(), "login.totp.invalid");
  EXPECT_EQ(api.requests.size(), 1u);

  // The service asks for the second factor again: a generic error, the sheet stays.
  prompt->setCode("1234567");
  EXPECT_EQ(prompt->code(), "123456");
  EXPECT_EQ(prompt->error(), "");
  // This is the second request in all, after the one that opened the sheet. It fails, yet the code
  // stays in the prompt and can be sent again.
  api.fail(apiError("APP_TOTP_REQUIRED"));
  runTask(prompt->submitAsync());
  EXPECT_EQ(ui.toastTexts(), QStringList{"error.generic"});
  EXPECT_FALSE(flow.done());
  EXPECT_FALSE(prompt->busy());

  // The same code is submitted again and accepted; only now does the prompt close the sheet and
  // let the flow finish.
  api.reply(session());
  runTask(prompt->submitAsync());
  ASSERT_TRUE(finished(flow));
  ASSERT_EQ(api.requests.size(), 3u);
  EXPECT_EQ(api.requests[2].body["totp_code"], "123456");
  // The code alone is added to the login; consent to a migration is not implied.
  EXPECT_FALSE(api.requests[2].body.contains("confirm_migrate"));
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});
  EXPECT_EQ(credentials.first()->email, "tfa@x.io");
}

TEST_F(LoginControllerTest, DeviceLimitRemovesTheChosenDeviceAndSignsInAgain) {
  // The three devices differ in what they carry: a platform but an empty name, a name without a
  // platform, and an id alone.
  const Json limit = {{"limit", 2},
                      {"management_token", "mgmt-1"},
                      {"expires_in", 600},
                      {"devices",
                       {{{"device_id", "dev-abcdef-1"}, {"device_name", ""}, {"platform", "windows"}},
                        {{"device_id", "dev-abcdef-2"}, {"device_name", "Office PC"}},
                        {{"device_id", "dev-here"}}}}};
  api.fail(apiError("APP_DEVICE_LIMIT_REACHED", limit));
  auto c = make();
  fill(*c, "busy@x.io", "pw");
  TaskProbe<void> flow(c->submitAsync());
  pumpEvents();
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_EQ(ui.sheets[0].options.title, "devices.limit.title");
  auto* dialog = sheetObject<DeviceLimitDialog>(0, "dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->body(), "devices.limit.body limit=2");
  // Nothing is selected yet, so there is no device to remove.
  EXPECT_FALSE(dialog->canContinue());
  const QVariantList devices = dialog->devices();
  ASSERT_EQ(devices.size(), 3);
  // The name falls back step by step: the empty name gives way to the platform, and with neither
  // the first six characters of the id are used, so "dev-here" becomes "dev-he".
  EXPECT_EQ(devices[0].toMap()["name"], "windows");
  EXPECT_EQ(devices[1].toMap()["name"], "Office PC");
  EXPECT_EQ(devices[2].toMap()["name"], "dev-he");
  // The last id equals the one currentDeviceId returns in make(), which marks that row as this
  // device.
  EXPECT_TRUE(devices[2].toMap()["current"].toBool());
  // Each row reads as on the devices screen: the platform's label, not its raw text, and the
  // last-seen line.
  EXPECT_EQ(devices[0].toMap()["title"], "devices.platform.windows");
  EXPECT_EQ(devices[0].toMap()["icon"], "windows");
  EXPECT_EQ(devices[1].toMap()["title"], "Office PC");
  EXPECT_EQ(devices[2].toMap()["title"], "dev-here");
  for (const QVariant& device : devices) EXPECT_EQ(device.toMap()["lastSeen"], QString::fromUtf8("devices.meta.lastSeen time=—"));

  // An id that matches no device removes nothing.
  dialog->select("dev-abcdef");
  // "dev-abcdef" is the beginning of two listed ids, so this would also catch a match by prefix.
  runTask(dialog->continueLoginAsync());
  EXPECT_TRUE(ui.confirms.empty());

  // Cancelling the confirmation keeps the sheet and its selection.
  dialog->select("dev-abcdef-1");
  // The answer is scripted before the call, because continueLoginAsync() waits for it.
  ui.answerConfirm(false);
  runTask(dialog->continueLoginAsync());
  EXPECT_EQ(ui.confirms.back().title, "devices.kick.confirm.title name=windows");
  EXPECT_TRUE(kicks.empty());
  EXPECT_FALSE(flow.done());
  EXPECT_EQ(dialog->selectedId(), "dev-abcdef-1");

  // Scripted before the removal is confirmed, since the closing sheet leads straight to another
  // login.
  api.reply(session());
  ui.answerConfirm(true);
  runTask(dialog->continueLoginAsync());
  ASSERT_TRUE(finished(flow));
  ASSERT_EQ(kicks.size(), 1u);
  EXPECT_EQ(kicks[0].deviceId, "dev-abcdef-1");
  // The token comes from the refusal's own data; at this point there is no session that could
  // authorise the removal.
  EXPECT_EQ(kicks[0].token, "mgmt-1");
  EXPECT_TRUE(ui.confirms.back().destructive);
  ASSERT_EQ(api.requests.size(), 2u);
  // The repeated login is a plain one, with no additional field for the removed device.
  EXPECT_EQ(api.keysOf(1), (QStringList{"email", "password"}));
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});
}

TEST_F(LoginControllerTest, ClosingTheDeviceLimitSheetLeavesTheFormAsItWas) {
  api.fail(apiError("APP_DEVICE_LIMIT_REACHED", Json{{"limit", 1}, {"management_token", "m"}, {"devices", Json::array()}}));
  // An invalid QVariant stands for a sheet that was closed without a result.
  ui.answerSheet(QVariant());
  auto c = make();
  fill(*c, "busy@x.io", "pw");
  runTask(c->submitAsync());
  EXPECT_EQ(api.requests.size(), 1u);
  EXPECT_EQ(c->email(), "busy@x.io");
  EXPECT_FALSE(sessionController.loggedIn());
  EXPECT_TRUE(ui.replaced.isEmpty());
}

// After the sheet the sign-in is tried again: the limit again opens the sheet again, and a
// migration request is only shown as an error (no migration is offered on this path).
TEST_F(LoginControllerTest, RefusalsAfterTheDeviceLimitSheetReopenItOrShowTheError) {
  const Json limit = {{"limit", 1}, {"management_token", "m"}, {"devices", Json::array()}};
  // Three refusals in a row: the first two each open a sheet that is answered with true and so
  // lead to another login, and the third is the migration demand that ends the flow. That makes
  // three requests and two sheets.
  api.fail(apiError("APP_DEVICE_LIMIT_REACHED", limit));
  api.fail(apiError("APP_DEVICE_LIMIT_REACHED", limit));
  api.fail(apiError("APP_MIGRATE_REQUIRED"));
  ui.answerSheet(true);
  ui.answerSheet(true);
  auto c = make();
  fill(*c, "busy@x.io", "pw");
  runTask(c->submitAsync());
  ASSERT_EQ(ui.sheets.size(), 2u);
  EXPECT_EQ(ui.sheets[1].options.title, "devices.limit.title");
  ASSERT_EQ(api.requests.size(), 3u);
  // The last login still carries only the address and the password.
  EXPECT_EQ(api.keysOf(2), (QStringList{"email", "password"}));
  EXPECT_TRUE(ui.confirms.empty());
  EXPECT_EQ(ui.toastTexts(), QStringList{"error.generic"});
  EXPECT_TRUE(ui.replaced.isEmpty());
}

TEST_F(LoginControllerTest, UnreadableAuthRepliesAreGenericErrors) {
  // In turn: empty auth data, data that is not an object, auth data of the wrong type, and no data
  // at all.
  const Json bodies[] = {session(""), Json{{"data", true}}, Json{{"data", {{"auth_data", 5}}}},
                         Json{{"error_code", "x"}}};
  auto c = make();
  for (const Json& body : bodies) {
    api.reply(body);
    fill(*c, "user@x.io", "pw");
    runTask(c->submitAsync());
    EXPECT_FALSE(sessionController.loggedIn()) << body.dump();
    // The last toast is read, because the list grows with each pass of the loop.
    EXPECT_EQ(ui.toasts.back().text, "error.generic") << body.dump();
    // The reply body never reaches the toast.
    EXPECT_FALSE(ui.toasts.back().text.contains("auth_data"));
  }
  // A device-limit answer whose list is unreadable is an unreadable reply too.
  api.fail(apiError("APP_DEVICE_LIMIT_REACHED", Json{{"limit", 1}, {"devices", Json::array({"dev-1"})}}));
  runTask(c->submitAsync());
  EXPECT_TRUE(ui.sheets.empty());
  EXPECT_EQ(ui.toasts.back().text, "error.generic");
  // Other service errors show the service's text.
  api.fail(apiError("APP_LOGIN_FAILED"));
  runTask(c->submitAsync());
  // The code has no special handling in the controller, so the message made by apiError() is shown
  // unchanged.
  EXPECT_EQ(ui.toasts.back().text, "server says APP_LOGIN_FAILED");
  EXPECT_TRUE(ui.replaced.isEmpty());
}

TEST_F(LoginControllerTest, SignInThatCannotBeRememberedStillOpensTheShell) {
  api.reply(session());
  auto c = make();
  fill(*c, "user@x.io", "pw");
  // Set after make(), so only the writes of the sign-in itself fail.
  secrets.failWrites = true;  // neither the token nor the remembered sign-in can be stored
  runTask(c->submitAsync());
  // The session is held in memory as well, so it counts as signed in for this run even though
  // nothing was stored.
  EXPECT_TRUE(sessionController.loggedIn());
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});
  // The failed writes are not reported to the user, whose sign-in did succeed.
  EXPECT_TRUE(ui.toasts.empty());
}

TEST_F(LoginControllerTest, RegistrationSendsTheBuiltInCodeAndTheEmailCodeWhenAsked) {
  // The built-in code counts as valid, so the form needs no typed invitation.
  invites.answer = true;
  api.reply(session());
  auto c = make();
  c->setMode(int(AuthMode::registerAccount));
  fill(*c, "new@x.io", "password-1");
  c->setConfirmPassword("password-1");
  // The blanks around the code are removed before it is sent.
  c->setEmailCode(" 123456 ");
  runTask(c->submitAsync());
  ASSERT_EQ(api.requests.size(), 1u);
  EXPECT_EQ(api.requests[0].path, "/api/v1/app/auth/register");
  EXPECT_EQ(api.keysOf(0), (QStringList{"email", "password", "email_code", "invite_code"}));
  EXPECT_EQ(api.requests[0].body["email_code"], "123456");
  // No code was typed, so the built-in one given to make() fills the field.
  EXPECT_EQ(api.requests[0].body["invite_code"], "VOSKDESK");
  EXPECT_EQ(credentials.first()->email, "new@x.io");
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});
}

TEST_F(LoginControllerTest, BuiltInInvitationAnswerIsCachedForTheNextScreen) {
  // The service rejects the built-in code. The result goes to the shared storage, where a
  // controller made later can find it.
  invites.answer = false;
  auto first = make();
  runTask(first->checkBuiltInInvite());
  EXPECT_FALSE(first->builtInInviteUsable());
  EXPECT_TRUE(local->readBool("built_in_invite_invalid"));

  // The next screen starts from the cached answer; a failed check keeps it.
  invites.answer.reset();
  auto second = make();
  EXPECT_FALSE(second->builtInInviteUsable());
  second->setMode(int(AuthMode::registerAccount));
  fill(*second, "new@x.io", "password-1");
  second->setConfirmPassword("password-1");
  // The blank and the exclamation mark make the code invalid; registration stops at the form and
  // no request leaves.
  second->setInviteCode("bad code!");
  runTask(second->submitAsync());
  EXPECT_EQ(second->inviteError(), "validator.code.invalid");
  EXPECT_TRUE(api.requests.empty());

  // A typed code goes out in place of the built-in one; quick registration sends it unchecked.
  api.reply(Json{{"data", {{"auth_data", "Bearer q"}, {"email", "q@x.io"}, {"password", "gen-pass"}}}});
  second->setMode(int(AuthMode::quickRegister));
  // Only the surrounding blanks are removed before the code is sent.
  second->setInviteCode(" typed-code ");
  // Answers the dialog with the generated credentials, without which the flow would not end.
  ui.answerConfirm(true);
  runTask(second->submitAsync());
  ASSERT_EQ(api.requests.size(), 1u);
  EXPECT_EQ(api.requests[0].body["invite_code"], "typed-code");
}

TEST_F(LoginControllerTest, QuickRegistrationShowsTheCredentialsOnceBeforeTheShell) {
  invites.answer = true;
  // The empty token does not spoil the reply: the auth data is enough for a session.
  api.reply(Json{{"data", {{"auth_data", "Bearer q"}, {"token", ""}, {"email", "q@x.io"}, {"password", "gen-pass"}}}});
  auto c = make();
  c->setMode(int(AuthMode::quickRegister));
  TaskProbe<void> flow(c->submitAsync());
  // Storing the session and the credentials takes time, so the test waits until the dialog has
  // been requested. It is not answered yet.
  detail::spinUntil([&] { return !ui.confirms.empty(); }, 5000);
  ASSERT_EQ(ui.confirms.size(), 1u);
  const ConfirmOptions& dialog = ui.confirms[0];
  EXPECT_EQ(dialog.contentUrl, QuickRegisterDialog::kContentUrl);
  EXPECT_TRUE(dialog.hideCancel);
  EXPECT_TRUE(bool(dialog.action));  // a tap outside does not close it
  // The dialog's object travels as a content property, the same way the QML content receives it.
  auto* content = qobject_cast<QuickRegisterDialog*>(dialog.contentProperties.value("dialog").value<QObject*>());
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->allText(), "auth.email: q@x.io\nauth.password: gen-pass");
  content->copyAll();
  // The toast appears because the dialog is marked as shown before it is opened.
  EXPECT_EQ(ui.toastTexts(), QStringList{"auth.quickRegister.copiedAll"});
  EXPECT_TRUE(sessionController.loggedIn());
  EXPECT_EQ(credentials.first()->password, "gen-pass");
  // While the dialog is open the user is already signed in and remembered, but the shell must
  // wait: the generated password is shown only here.
  EXPECT_TRUE(ui.replaced.isEmpty());
  // Address and password are made by the service, so the request carries nothing but the
  // invitation code.
  EXPECT_EQ(api.keysOf(0), QStringList{"invite_code"});

  // Closing the dialog is the one step the flow was still waiting for.
  ui.completeConfirm(true);
  EXPECT_TRUE(finished(flow));
  EXPECT_EQ(ui.replaced, QStringList{"/shell"});
}

TEST_F(LoginControllerTest, EmailCodeCountdownBlocksResendsForSixtySeconds) {
  auto c = make();
  c->setMode(int(AuthMode::forget));
  c->setEmail("user@x.io");
  api.reply(Json{{"data", true}});
  runTask(c->sendEmailCodeAsync());
  ASSERT_EQ(api.requests.size(), 1u);
  EXPECT_EQ(api.requests[0].path, "/api/v1/app/auth/sendEmailVerify");
  // Marks the code as one for a password reset, since the form is in forget mode.
  EXPECT_EQ(api.requests[0].body["isforget"], 1);
  EXPECT_EQ(ui.toastTexts(), QStringList{"auth.codeSent"});
  // The countdown starts only after the service has accepted the request.
  EXPECT_EQ(c->resendCountdown(), 60);
  clock.advance(1000);
  EXPECT_EQ(c->resendCountdown(), 59);
  // One second later 59 remain, so this call returns without a request; none is scripted for it.
  runTask(c->sendEmailCodeAsync());
  EXPECT_EQ(api.requests.size(), 1u);
  // Another 59 steps of one second bring the countdown from 59 to 0, and sending is possible
  // again.
  for (int i = 0; i < 59; ++i) clock.advance(1000);
  EXPECT_EQ(c->resendCountdown(), 0);
  api.reply(Json{{"data", true}});
  runTask(c->sendEmailCodeAsync());
  EXPECT_EQ(api.requests.size(), 2u);
}

TEST_F(LoginControllerTest, PasswordResetReturnsToSignIn) {
  runTask(credentials.remember("user@x.io", "old-password"));
  auto c = make();
  c->setMode(int(AuthMode::forget));
  fill(*c, "user@x.io", "new-password");
  c->setConfirmPassword("new-password");
  c->setEmailCode("654321");
  api.reply(Json{{"data", true}});
  runTask(c->submitAsync());
  // The confirmation is compared on the form only and is not sent.
  EXPECT_EQ(api.keysOf(0), (QStringList{"email", "password", "email_code"}));
  EXPECT_EQ(ui.toastTexts(), QStringList{"auth.resetDone"});
  // A reset does not sign in: the form goes back to login with the address in place, and the user
  // continues from there.
  EXPECT_EQ(c->mode(), int(AuthMode::login));
  EXPECT_EQ(c->email(), "user@x.io");
}

TEST_F(LoginControllerTest, RegistrationChoiceSwitchesToTheChosenMode) {
  auto c = make();
  // The sheet's result is the number of the chosen mode.
  ui.answerSheet(int(AuthMode::quickRegister));
  runTask(c->chooseRegistrationAsync());
  EXPECT_EQ(ui.sheets[0].options.title, "auth.registerChoose.title");
  EXPECT_EQ(c->mode(), int(AuthMode::quickRegister));
  c->setMode(int(AuthMode::login));
  // Closing the sheet without a choice must leave the current mode alone.
  ui.answerSheet(QVariant());
  runTask(c->chooseRegistrationAsync());
  EXPECT_EQ(c->mode(), int(AuthMode::login));
}

// Runs without the fixture: the binding has to assemble the controller from whatever is
// registered, here without the scripted services.
TEST(LoginRoute, BindsOneControllerForTheLoginPage) {
  FakeUiHost ui;
  FakeUiHost::Scope uiScope(ui);
  const RouteMatch match = AppRoutes::match(AppRoutes::kLogin);
  ASSERT_NE(match.entry, nullptr);
  EXPECT_EQ(match.entry->screen, "qrc:/account/qml/LoginPage.qml");
  LoginController* controller = nullptr;
  {
    // The block limits the binding's life. The controller is registered while it exists and is
    // gone from the registry as soon as it is destroyed.
    LoginBinding binding;
    controller = binding.controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(ServiceRegistry::instance().find<LoginController>(), controller);
    // The page and the registry must see the same object, or the form and the code around it would
    // work on different state.
    EXPECT_EQ(binding.pageProperties().value("controller").value<QObject*>(), controller);
    EXPECT_EQ(controller->mode(), int(AuthMode::login));
  }
  EXPECT_EQ(ServiceRegistry::instance().find<LoginController>(), nullptr);
  // Lets work that the binding has queued run while the replaced UI host is still in place.
  pumpEvents();
}
