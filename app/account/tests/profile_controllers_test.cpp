// The profile screens' controllers against a scripted account port, a fake UI host and a fake
// clock. Texts are their keys (with parameters as "key{name=value}").
#include "app/account/credentials_store.h"
#include "app/account/device_list_controller.h"
#include "app/account/profile_credentials.h"
#include "app/account/device_nicknames.h"
#include "app/account/device_row.h"
#include "app/account/password_change_controller.h"
#include "app/account/profile_controller.h"
#include "app/account/profile_edit_controller.h"
#include "app/account/profile_links.h"
#include "app/account/relative_time.h"
#include "app/account/totp_controller.h"
#include "app/account/totp_qr_item.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/format.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/text_lookup.h"
#include "app/service/data/app_config_bundle_service.h"
#include "profile_fake_account.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/memory_secret_store.h"
#include "app/foundation/service_registry.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

// Exercises the account screens' controllers and link helpers through fakes, with no network,
// visible window or real waiting. The base fixture puts a fake clock and UI host in place and
// makes text lookups return keys, so assertions compare keys instead of translated wording. A test
// scripts the account's replies, runs a controller's task, then reads the recorded calls, the
// toasts and the controller's state. Where a task asks for confirmation, the answer is given
// before the task starts. Derived fixtures add local storage and a cached configuration bundle.
constexpr qint64 kNow = 1'800'000'000;

// Member order matters: each fake is declared before the scope that refers to it, so it is built
// earlier and destroyed later. Controllers local to a test body are destroyed before any of these
// members.
class ProfileControllers : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  FakeAccountPort account;
  FakeCredentials credentials;

  void SetUp() override {
    // kNow counts seconds and the fake clock takes milliseconds, hence the factor of 1000.
    // Timestamps in the tests are kNow plus or minus seconds.
    clock.setWallMs(kNow * 1000);
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      if (params.isEmpty()) return key;
      QStringList parts;
      // Pairs appear in the container's iteration order, and the expected strings rely on it: the
      // expiry text, for example, lists date before days.
      for (const auto& [name, value] : params) parts << name + "=" + value;
      return key + "{" + parts.join(",") + "}";
    });
  }
  // The lookup is installed through a static call and would outlive the test, so an empty function
  // replaces it here.
  void TearDown() override { TextLookup::install({}); }

  // Needs the exact type and the exact text, but searches every toast shown so far in the test. A
  // match can therefore come from an earlier step; tests that care about repeats check the number
  // of toasts as well.
  bool hasToast(AppToastType type, const QString& text) const {
    for (const auto& t : ui.toasts)
      if (t.type == type && t.text == text) return true;
    return false;
  }
};

}  // namespace

// ---- relative time and device rows ---------------------------------------------------------

TEST_F(ProfileControllers, RelativeTimeSteps) {
  // Seconds before kNow; a negative value lies in the future, so -300 is five minutes ahead and
  // still reads as just now. The larger values sit on the last second of a step and show rounding
  // down: 3599 s is 59 full minutes, 86399 s is 23 full hours and 604799 s is 6 full days.
  struct Case {
    std::optional<qint64> ago;
    QString expected;
  } cases[] = {
      {59, "time.justNow"},
      {-300, "time.justNow"},
      {60, "time.minutesAgo{n=1}"},
      {3'599, "time.minutesAgo{n=59}"},
      {86'399, "time.hoursAgo{n=23}"},
      {604'799, "time.daysAgo{n=6}"},
  };
  // The optional is dereferenced unchecked, so each row must hold a value. The case without a time
  // is tested separately below.
  for (const Case& c : cases) EXPECT_EQ(RelativeTime::format(kNow - *c.ago), c.expected) << *c.ago;
  EXPECT_EQ(RelativeTime::format(std::nullopt), "—");
  // Zero counts as "no time", not as the start of 1970.
  EXPECT_EQ(RelativeTime::format(0), "—");
  // A week and more: the local date and time.
  EXPECT_EQ(RelativeTime::format(kNow - 604'800), Format::dateTime(kNow - 604'800));
}

// The title takes the first of these that is present: nickname, device name, platform label, id.
// An empty nickname counts as absent, so "Laptop" shows again, whereas a platform that is present
// but not recognised gives the unknown label instead of the id.
TEST_F(ProfileControllers, DeviceRowTitlesAndIcons) {
  EXPECT_EQ(DeviceRow::title(device("d1", std::nullopt, "windows"), std::nullopt), "devices.platform.windows");
  // Platform names are matched with their case: "windows" is known, "Windows" is not, and the icon
  // follows the same rule.
  EXPECT_EQ(DeviceRow::title(device("d1", std::nullopt, "Windows"), std::nullopt), "devices.platform.unknown");
  EXPECT_EQ(DeviceRow::iconKind(QString("Windows")), "generic");
  EXPECT_EQ(DeviceRow::iconKind(QString("macos")), "apple");
  EXPECT_EQ(DeviceRow::title(device("abcdefgh"), std::nullopt), "abcdefgh");
  EXPECT_EQ(DeviceRow::title(device("d1", QString("Laptop")), QString("Work")), "Work");
  EXPECT_EQ(DeviceRow::title(device("d1", QString("Laptop")), QString("")), "Laptop");
  // Without a nickname or a name the short form is the first six characters of the id; a shorter
  // id stays whole.
  EXPECT_EQ(DeviceRow::shortName(device("abcdefgh"), std::nullopt), "abcdef");
  EXPECT_EQ(DeviceRow::shortName(device("abc"), std::nullopt), "abc");
  Device d = device("d1");
  // Parts that are missing leave no separator behind, so a device with neither version nor country
  // gives an empty line.
  EXPECT_EQ(DeviceRow::details(d), "");
  d.appVersion = "5.1.9";
  d.country = "JP";
  EXPECT_EQ(DeviceRow::details(d), "v5.1.9 · devices.meta.country{country=JP}");
}

// ---- devices screen ------------------------------------------------------------------------

class DevicesScreen : public ProfileControllers {
 protected:
  // Must stay above the storage member, whose initialiser already uses its support path.
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage = runTask(LocalStorage::open(dirs.support()));
};

TEST_F(DevicesScreen, LimitLevels) {
  // 4 of 5 is a ratio of 0.8 and warns, 3 of 5 is 0.6 and does not, and a full list is danger. A
  // limit of 0 means unlimited, so it stays at primary.
  EXPECT_EQ(DeviceListController::limitLevelFor(4, 5), "warning");
  EXPECT_EQ(DeviceListController::limitLevelFor(5, 5), "danger");
  EXPECT_EQ(DeviceListController::limitLevelFor(3, 5), "primary");
  EXPECT_EQ(DeviceListController::limitLevelFor(3, 0), "primary");
  account.devices = {device("a"), device("b"), device("c"), device("d"), device("e"), device("f"), device("g")};
  DeviceListController controller(sharedPort(account), storage.get());
  runTask(controller.loadTask());
  controller.setDeviceLimit(5);
  // Seven devices against a limit of five would be 1.4; the ratio is capped at 1.0 while the text
  // keeps the real count.
  EXPECT_EQ(controller.limitRatio(), 1.0);
  EXPECT_EQ(controller.limitText(), "7 / 5");
  controller.setDeviceLimit(0);
  EXPECT_EQ(controller.limitText(), "7 · plans.unlimited");
}

TEST_F(DevicesScreen, KickRemovesOnlyWhenTheServiceRemovedIt) {
  account.devices = {device("this", QString("Desk"), QString("windows")), device("other-device")};
  // The row whose id equals the port's own device id is the one marked as current.
  account.deviceId = "this";
  DeviceListController controller(sharedPort(account), storage.get());
  runTask(controller.loadTask());
  ASSERT_EQ(controller.rows().size(), 2);
  EXPECT_TRUE(controller.rows()[0].toMap()["current"].toBool());

  // `data: false`: nothing was removed, no success toast, the list stays.
  account.answer = false;
  // The task asks while it runs, so the answer has to be in place first, and each of the two kicks
  // gets its own.
  ui.answerConfirm(true);
  runTask(controller.kickTask("other-device"));
  EXPECT_EQ(controller.deviceCount(), 2);
  EXPECT_FALSE(hasToast(AppToastType::success, "devices.kick.success"));
  // The title uses the short name; this device has neither name nor nickname, so "other-device" is
  // cut to "other-".
  EXPECT_EQ(ui.confirms.back().title, "devices.kick.confirm.title{name=other-}");
  EXPECT_TRUE(ui.confirms.back().destructive);

  account.answer = true;
  ui.answerConfirm(true);
  runTask(controller.kickTask("other-device"));
  EXPECT_EQ(controller.deviceCount(), 1);
  EXPECT_TRUE(hasToast(AppToastType::success, "devices.kick.success"));
  // Both attempts reached the service, yet the list was fetched only once: after a success the
  // controller drops the row from the list it already holds.
  EXPECT_EQ(account.calls.filter("kick").size(), 2);
  EXPECT_EQ(account.calls.filter("listDevices").size(), 1);  // not fetched again
}

TEST_F(DevicesScreen, ReloadFailureKeepsTheListFirstFailureShowsTheError) {
  account.fail = true;
  DeviceListController controller(sharedPort(account), storage.get());
  runTask(controller.loadTask());
  // With no earlier list to fall back on, a failed load becomes the page's error state.
  EXPECT_EQ(controller.status(), PageState::error);
  EXPECT_FALSE(controller.error().isEmpty());
  account.fail = false;
  account.devices = {device("a")};
  runTask(controller.loadTask());
  EXPECT_EQ(controller.status(), PageState::loaded);
  // Once a list has loaded, a failed reload changes neither the status nor the rows.
  account.fail = true;
  runTask(controller.loadTask());
  EXPECT_EQ(controller.status(), PageState::loaded);
  EXPECT_EQ(controller.deviceCount(), 1);
}

TEST_F(DevicesScreen, NicknamesRenameAndUnreadableValues) {
  // Text that is not valid JSON must not break loading; it reads as no nicknames, so the device's
  // own name is shown.
  runTask(storage->write(QString::fromLatin1(DeviceNicknames::kKey), QStringLiteral("[not an object")));
  account.devices = {device("a", QString("Phone"), QString("android"))};
  DeviceListController controller(sharedPort(account), storage.get());
  runTask(controller.loadTask());
  EXPECT_EQ(controller.nicknameFor("a"), "Phone");
  // The result is an error key, or an empty string on success. Three spaces trim to nothing and
  // are refused.
  EXPECT_EQ(runTask(controller.saveNicknameTask("a", "   ")), "devices.rename.empty");
  int redraws = 0;
  // Connected after the load, so that the counter sees only the signal caused by the rename.
  QObject::connect(&controller, &DeviceListController::devicesChanged, [&] { ++redraws; });
  EXPECT_EQ(runTask(controller.saveNicknameTask("a", "  My phone ")), "");
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(controller.rows()[0].toMap()["title"].toString(), "My phone");
  EXPECT_TRUE(hasToast(AppToastType::success, "devices.rename.success"));
  // A value with a non-text entry counts as no nicknames at all.
  runTask(storage->write(QString::fromLatin1(DeviceNicknames::kKey), QStringLiteral(R"({"a":"x","b":3})")));
  EXPECT_TRUE(DeviceNicknames(storage.get()).read().isEmpty());
}

// ---- password change -----------------------------------------------------------------------

TEST_F(ProfileControllers, PasswordChangeValidation) {
  const QString ok = "correct horse";
  // The rows change one rule at a time. 129 characters exceed the maximum of 128, and a blank
  // current password counts as missing. "short" has 5 of the required 8 characters, and its empty
  // confirmation gives no second error, because the confirmation is judged only once the new
  // password is valid. Reusing the old password is reported on the confirmation field.
  struct Case {
    QString current, next, confirm;
    QString currentError, newError, confirmError;
  } cases[] = {
      {QString(129, 'a'), ok, ok, "validator.password.tooLong{max=128}", "", ""},
      {"   ", ok, ok, "validator.required{field=validator.field}", "", ""},
      {"old-secret", "short", "", "", "validator.password.tooShort{min=8}", ""},
      {"old-secret", ok, "", "", "", "validator.password.required"},
      {"old-secret", ok, "other thing", "", "", "password.mismatch"},
      {ok, ok, ok, "", "", "password.sameAsOld"},
      {"old-secret", ok, ok, "", "", ""},
  };
  for (const Case& c : cases) {
    const auto e = PasswordChangeController::validate(c.current, c.next, c.confirm);
    EXPECT_EQ(e.current, c.currentError) << c.current.toStdString();
    EXPECT_EQ(e.next, c.newError) << c.next.toStdString();
    EXPECT_EQ(e.confirm, c.confirmError) << c.confirm.toStdString();
  }
}

TEST_F(ProfileControllers, PasswordChangeSignsOutAfterTheToastAndUpdatesTheRememberedSignIn) {
  PasswordChangeController controller(sharedPort(account), &credentials);
  // The task pauses before signing out, so it is held in a probe instead of being run to its end;
  // the test must move the clock before it can finish.
  TaskProbe<void> probe(controller.submitTask(" old pass ", "new password 1", "new password 1"));
  pumpEvents();
  // The spaces around the old password are part of it and must reach the service untouched.
  EXPECT_EQ(account.calls, QStringList{"changePassword( old pass ,new password 1)"});
  EXPECT_TRUE(hasToast(AppToastType::success, "password.success"));
  // The remembered sign-in is updated before the delay ends, while the account is still signed in.
  EXPECT_EQ(credentials.calls, QStringList{"passwordChanged(demo@vosk.test,new password 1)"});
  EXPECT_EQ(account.signOuts, 0);
  // 599 ms is one short of the 600 ms delay that leaves the success toast on screen; the next
  // millisecond triggers the sign-out.
  clock.advance(599);
  EXPECT_EQ(account.signOuts, 0);
  clock.advance(1);
  pumpEvents();
  EXPECT_TRUE(probe.done());
  EXPECT_EQ(account.signOuts, 1);
  EXPECT_FALSE(controller.busy());
}

TEST_F(ProfileControllers, PasswordChangeRefusedOrFailedKeepsTheUserSignedIn) {
  PasswordChangeController controller(sharedPort(account), &credentials);
  // A false answer is the service declining, while the fail flag below makes the call itself fail.
  // Each must end in one error toast and no sign-out.
  account.answer = false;
  runTask(controller.submitTask("old-secret", "new password 1", "new password 1"));
  EXPECT_TRUE(hasToast(AppToastType::error, "error.generic"));
  account.answer = true;
  account.fail = true;
  runTask(controller.submitTask("old-secret", "new password 1", "new password 1"));
  EXPECT_EQ(ui.toasts.size(), 2u);
  EXPECT_EQ(ui.toasts.back().type, AppToastType::error);
  // Goes well past the 600 ms delay, to show that no sign-out was left pending.
  clock.advance(1000);
  EXPECT_EQ(account.signOuts, 0);
  EXPECT_TRUE(credentials.calls.isEmpty());
  EXPECT_FALSE(controller.busy());
}

// ---- two-factor ----------------------------------------------------------------------------

TEST_F(ProfileControllers, TotpSetupConfirmAndCancel) {
  TotpController controller(sharedPort(account));
  // Five digits are rejected locally, before any call to the account port.
  controller.setCode("12345");
  runTask(controller.confirmTask());
  EXPECT_EQ(controller.error(), "login.totp.invalid");
  EXPECT_TRUE(account.calls.isEmpty());

  runTask(controller.setupTask());
  EXPECT_TRUE(controller.settingUp());
  EXPECT_EQ(controller.secret(), account.setup.secret);

  account.answer = false;  // the service refused the code: the set-up stays
  controller.setCode(" 123456 ");
  runTask(controller.confirmTask());
  EXPECT_TRUE(controller.settingUp());
  // A refused code stays in the field exactly as typed, so the second confirmation below needs no
  // new input.
  EXPECT_EQ(controller.code(), " 123456 ");
  EXPECT_TRUE(hasToast(AppToastType::error, "error.generic"));

  account.answer = true;
  runTask(controller.confirmTask());
  // The spaces are trimmed only for sending: " 123456 " goes out as "123456".
  EXPECT_EQ(account.calls.last(), "totpConfirm(123456)");
  EXPECT_FALSE(controller.settingUp());
  EXPECT_EQ(controller.code(), "");
  EXPECT_TRUE(hasToast(AppToastType::success, "totp.enabled.toast"));
  // One refresh after two confirmations: only the accepted one reloads the user.
  EXPECT_EQ(account.userRefreshes, 1);

  // A set-up reply without a link still opens the set-up view; cancelling drops it.
  account.setup = TotpSetup{};
  runTask(controller.setupTask());
  EXPECT_TRUE(controller.settingUp());
  controller.cancelSetup();
  EXPECT_FALSE(controller.settingUp());
}

TEST_F(ProfileControllers, TotpDisableSendsThePasswordAsTyped) {
  // The flag picks the input being checked: false expects a six-digit code, true a password. A
  // password of blanks only is refused, but spaces around a real one are accepted.
  EXPECT_EQ(TotpController::disableInputError(false, "12345"), "login.totp.invalid");
  EXPECT_EQ(TotpController::disableInputError(true, "   "), "validator.password.required");
  EXPECT_EQ(TotpController::disableInputError(true, " pw "), "");
  TotpController controller(sharedPort(account));
  EXPECT_TRUE(runTask(controller.disableTask(QString(" pass word "), std::nullopt)));
  // The dash in the recorded call marks the code that was not given.
  EXPECT_EQ(account.calls.last(), "totpDisable( pass word ,-)");
  EXPECT_TRUE(hasToast(AppToastType::success, "totp.disabled.toast"));
  account.fail = true;
  EXPECT_FALSE(runTask(controller.disableTask(std::nullopt, QString("123456"))));
  EXPECT_FALSE(controller.busy());
}

TEST(TotpQrCode, EncodesTheLinkAndNothingForTheEmptyText) {
  const QImage code = TotpQrItem::encode("otpauth://totp/VoskVPN:demo%40vosk.test?secret=JBFHX9CSUMMI2IFV&issuer=VoskVPN");
  ASSERT_FALSE(code.isNull());
  EXPECT_EQ(code.width(), code.height());
  // 21 modules is the side of the smallest QR code. The image has no quiet border, since its very
  // first pixel already belongs to a finder pattern.
  EXPECT_GE(code.width(), 21);
  // The finder pattern's corner module is dark.
  EXPECT_EQ(code.pixelIndex(0, 0), 1);
  EXPECT_TRUE(TotpQrItem::encode("").isNull());
}

// ---- maintenance ---------------------------------------------------------------------------

TEST_F(ProfileControllers, DeleteAccountSendsThePasswordAsTypedAndSignsOutAfterwards) {
  ProfileEditController controller(sharedPort(account), &credentials);
  // The result has three forms: a key is an error to show at the password field, an empty string
  // is a failure already reported by a toast, and no value means the account was deleted.
  EXPECT_EQ(runTask(controller.deleteAccountTask("")), QString("profile.delete_account.password.required"));
  EXPECT_TRUE(account.calls.isEmpty());

  account.answer = false;
  // Only a truly empty password is stopped locally; blanks could be a real password and are sent
  // as they are.
  EXPECT_EQ(runTask(controller.deleteAccountTask("   ")), QString(""));
  EXPECT_EQ(account.calls.last(), "deleteAccount(   )");
  EXPECT_TRUE(hasToast(AppToastType::error, "error.generic"));
  EXPECT_TRUE(credentials.calls.isEmpty());

  account.answer = true;
  EXPECT_EQ(runTask(controller.deleteAccountTask("pw")), std::nullopt);
  EXPECT_TRUE(hasToast(AppToastType::success, "profile.delete_account.done"));
  EXPECT_EQ(credentials.calls, QStringList{"accountDeleted(demo@vosk.test)"});
  // Deleting does not sign out by itself; the caller starts this delayed step afterwards. The
  // total of one sign-out below confirms that.
  TaskProbe<void> signOut(ProfileEditController::signOutAfterDelay(sharedPort(account)));
  clock.advance(600);
  pumpEvents();
  EXPECT_EQ(account.signOuts, 1);
}

TEST_F(ProfileControllers, PreferencesSaveOneAtATime) {
  ProfileEditController controller(sharedPort(account), &credentials);
  auto user = std::make_shared<UserInfo>();
  // The preference is a number in the user data and reads as true for 1; auto renewal was left
  // unset and reads as false.
  user->remindExpire = 1;
  user->createdAt = kNow - 86'400;
  controller.setUser(user);
  EXPECT_TRUE(controller.remindExpire());
  EXPECT_FALSE(controller.autoRenewal());
  EXPECT_EQ(controller.accountLine(), "profile.edit.createdAt: " + Format::date(kNow - 86'400));
  runTask(controller.saveTask("remindExpire", false));
  // Only the changed preference is sent, as 0 for off; the dashes are fields left out, so the
  // other settings are not overwritten.
  EXPECT_EQ(account.calls.last(), "update(-,0,-)");
  EXPECT_EQ(account.userRefreshes, 1);
  EXPECT_TRUE(hasToast(AppToastType::success, "profile.edit.saved"));
  EXPECT_EQ(controller.savingKey(), "");
  // Dropping the user must bring back the placeholders instead of leaving old values or reading
  // through a null pointer.
  controller.setUser(nullptr);
  EXPECT_EQ(controller.email(), "—");
  EXPECT_FALSE(controller.remindTraffic());
}

TEST_F(ProfileControllers, TokenResetFailureShowsNoSuccess) {
  ProfileEditController controller(sharedPort(account), &credentials);
  account.fail = true;
  // Each attempt is confirmed, so the first can fail only because of the service.
  ui.answerConfirm(true);
  runTask(controller.resetSubscribeTokenTask());
  EXPECT_FALSE(hasToast(AppToastType::success, "profile.reset_subscribe_token.done"));
  EXPECT_EQ(account.serverListRefreshes, 0);
  account.fail = false;
  ui.answerConfirm(true);
  runTask(controller.resetSubscribeTokenTask());
  EXPECT_TRUE(hasToast(AppToastType::success, "profile.reset_subscribe_token.done"));
  // The server list is reloaded after a successful reset only, so two attempts give one refresh.
  EXPECT_EQ(account.serverListRefreshes, 1);
}

// ---- profile page --------------------------------------------------------------------------

TEST_F(ProfileControllers, ProfileShowsPlaceholdersUntilTheUserArrives) {
  ProfileController profile;
  EXPECT_EQ(profile.email(), "—");
  EXPECT_EQ(profile.balanceText(), "—");
  EXPECT_EQ(profile.planLine(), "—");
  EXPECT_FALSE(profile.showBadge());

  auto user = std::make_shared<UserInfo>();
  user->email = "a@b.test";
  user->balance = 286'000;
  // 90000 s is 25 hours, a little over one day. The plan line below shows 2 days, because a
  // started day counts as a full one.
  user->expiredAt = kNow + 90'000;
  profile.setUser(user);
  EXPECT_EQ(profile.balanceText(), Format::money(286'000));
  // An expiry date alone is not enough; without a subscription the line says there is none.
  EXPECT_EQ(profile.planLine(), "home.no_subscription");

  auto sub = std::make_shared<Subscription>();
  sub->plan = SubscriptionPlan{};
  sub->plan->name = "Standard";
  profile.setSubscription(sub);
  EXPECT_EQ(profile.planLine(), "Standard · profile.expires.short{date=" + Format::date(kNow + 90'000) + ",days=2}");
  // The controller shares this object and works out the line on each call, so edits show without
  // another setUser. Ten seconds past the expiry gives 0 days, not a negative number.
  user->expiredAt = kNow - 10;
  EXPECT_EQ(profile.planLine(), "Standard · profile.expires.short{date=" + Format::date(kNow - 10) + ",days=0}");
  // A plan without an expiry says so.
  user->expiredAt.reset();
  EXPECT_EQ(profile.planLine(), "Standard · home.sub.noExpiry");

  // The badge needs both the promoter value 1 and a promoter plan id. The value 2 hides it even
  // though the plan id is still set.
  user->isPromoter = 1;
  EXPECT_FALSE(profile.showBadge());
  user->promoterPlanId = 3;
  EXPECT_TRUE(profile.showBadge());
  user->isPromoter = 2;
  EXPECT_FALSE(profile.showBadge());
}

TEST_F(ProfileControllers, ProfileRefreshFailureShowsTheNetworkToastOnce) {
  ProfileController profile;
  ProfileController::Hooks hooks;
  hooks.refreshUser = []() -> QCoro::Task<bool> { co_return false; };
  hooks.refreshTickets = []() -> QCoro::Task<bool> { co_return false; };
  profile.setHooks(hooks);
  runTask(profile.refreshTask());
  // Both refreshes fail, but the page reports them together in a single toast.
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].text, "error.network");
}

// ---- links ---------------------------------------------------------------------------------

TEST_F(ProfileControllers, ExternalLinksOpenOnlyWebAddressesAfterAsking) {
  QList<QUrl> opened;
  // Records the address instead of launching a browser, and returns true to report that opening
  // worked.
  const ProfileLinks::Opener opener = [&](const QUrl& url) {
    opened << url;
    return true;
  };
  ui.answerConfirm(false);
  runTask(ProfileLinks::openExternal("https://example.test/", opener));
  EXPECT_TRUE(opened.isEmpty());
  // Covers schemes other than http and https, a web scheme without a host, and plain text.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "vosk://x", "https://", "not a url"}) {
    // The answer is yes here, so an address that stays closed cannot be explained by a declined
    // question.
    ui.answerConfirm(true);
    runTask(ProfileLinks::openExternal(bad, opener));
  }
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(ui.toastTexts().count("profile.website.failed"), 5);
  ui.answerConfirm(true);
  runTask(ProfileLinks::openExternal("http://example.test/a", opener));
  EXPECT_EQ(opened, QList<QUrl>{QUrl("http://example.test/a")});
}

class LinkConfig : public DevicesScreen {
 protected:
  // The bundle as the service last sent it, from its cache.
  std::unique_ptr<AppConfigBundleService> bundleWith(const nlohmann::json& items) {
    runTask(storage->write(QString::fromLatin1(AppConfigBundleService::kCacheKey), QString::fromStdString(items.dump())));
    // The cache entry must be written before loadCache reads it. The first argument can be null
    // because the bundle comes from storage alone, and the fixture's storage has to outlive the
    // returned service.
    auto bundle = std::make_unique<AppConfigBundleService>(nullptr, storage.get());
    bundle->loadCache();
    return bundle;
  }
};

TEST_F(LinkConfig, WebsiteByRegionTermsAndPrivacyWithFallbacks) {
  // The JSON library turns a braced list of pairs that start with a string into an object, so this
  // is a map from region to address.
  const nlohmann::json urls = {{"CN", "https://cn.example.test/"}, {"DEFAULT", "https://www.example.test/"}};
  // A true flag looks up "CN" first and falls back to "DEFAULT" when that entry is empty. With a
  // number under "CN" and no default there is nothing to return, and an array, a plain address or
  // a bare number is not accepted as a region map.
  struct Case {
    nlohmann::json value;
    bool cn;
    std::optional<QString> expected;
  } cases[] = {
      {urls, true, QString("https://cn.example.test/")},
      {urls, false, QString("https://www.example.test/")},
      {urls.dump(), true, QString("https://cn.example.test/")},  // JSON text of the object
      {{{"CN", ""}, {"DEFAULT", "https://d.example.test/"}}, true, QString("https://d.example.test/")},
      {{{"CN", 5}}, true, std::nullopt},
      {nlohmann::json::array({"https://x.test/"}), false, std::nullopt},
      {"https://plain.example.test/", false, std::nullopt},
      {42, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto bundle = bundleWith({{"app.brand.website_urls", c.value}});
    EXPECT_EQ(ProfileLinks::websiteUrl(bundle.get(), c.cn), c.expected) << c.value.dump();
  }
  // An empty terms address counts as not configured and gives way to the built-in one, while the
  // privacy address is used as it stands.
  auto bundle = bundleWith({{"app.brand.tos_url", ""}, {"app.brand.privacy_url", "https://p.example.test/x"}});
  EXPECT_EQ(ProfileLinks::termsUrl(bundle.get()), ProfileLinks::builtInTerms());
  EXPECT_EQ(ProfileLinks::privacyUrl(bundle.get()), "https://p.example.test/x");
  EXPECT_TRUE(ProfileLinks::builtInTerms().endsWith("/terms/"));
  EXPECT_TRUE(ProfileLinks::builtInPrivacy().endsWith("/privacy/"));
}

TEST_F(ProfileControllers, LegalLinksOpenAtOnceOrSayNotConfigured) {
  QList<QUrl> opened;
  const ProfileLinks::Opener opener = [&](const QUrl& url) {
    opened << url;
    return true;
  };
  ProfileLinks::openLegal("https://example.test/terms/", opener);
  EXPECT_EQ(opened.size(), 1);
  // Unlike the external links above, a legal link opens without a question.
  EXPECT_TRUE(ui.confirms.empty());
  // An empty address and one with a scheme other than http or https end the same way: nothing
  // opens and a toast says so.
  ProfileLinks::openLegal("", opener);
  ProfileLinks::openLegal("ftp://example.test/", opener);
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(ui.toastTexts().count("profile.not_configured"), 2);
}

TEST_F(DevicesScreen, RememberedSignInFollowsPasswordChangeAndDeletion) {
  // Declared before the store, which keeps using it through the pointer it is given.
  MemorySecretStore secrets;
  CredentialsStore store(&secrets, storage.get());
  runTask(store.remember("a@x.test", "old password"));
  // ProfileCredentials takes no store as an argument and reaches it through the registry, so the
  // registration has to come before the calls below.
  ServiceRegistry::instance().putExternal<CredentialsStore>(&store);
  ProfileCredentials credentials;
  runTask(credentials.passwordChanged("a@x.test", "new password"));
  runTask(credentials.passwordChanged("b@x.test", "other password"));  // not remembered: not added
  ASSERT_EQ(store.count(), 1);
  EXPECT_EQ(store.entries()[0].password, "new password");
  runTask(credentials.accountDeleted("a@x.test"));
  EXPECT_EQ(store.count(), 0);
  // The registry lives longer than this test while the store is a local object, so the entry must
  // be removed before the store is destroyed.
  ServiceRegistry::instance().remove<CredentialsStore>();
}

TEST_F(DevicesScreen, LanguageChoiceStoresOnlyAChange) {
  AppSettings settings(*storage);
  ProfileController profile;
  profile.setSettings(&settings);
  ASSERT_EQ(profile.localeMode(), "system");
  EXPECT_EQ(profile.localeOptions().size(), 6);
  EXPECT_TRUE(profile.localeOptions()[0].toMap()["current"].toBool());
  // Picking the mode already in use must write nothing. Events are pumped first, so that a write
  // started by mistake would have had a chance to run before the check.
  profile.chooseLocale("system");
  pumpEvents();
  EXPECT_FALSE(storage->contains("locale"));
  profile.chooseLocale("en_US");
  // The choice is saved asynchronously, so the test waits for the setting to change, within a
  // limit, before it reads the stored value.
  ASSERT_TRUE(detail::spinUntil([&] { return settings.locale() == "en_US"; }, 5000));
  EXPECT_EQ(storage->readString("locale"), "en_US");
  EXPECT_EQ(profile.localeMode(), "en_US");
  EXPECT_EQ(profile.localeLabel(), "profile.language.enUS");
}
