// Every profile screen and sheet offscreen, light and dark, Chinese and English, against a
// scripted account; the renders go to $VOSK_SNAPSHOT_DIR to be looked at.
#include "app/account/device_list_controller.h"
#include "app/account/profile_controller.h"
#include "app/account/profile_edit_controller.h"
#include "app/account/profile_screens.h"
#include "app/account/totp_controller.h"
#include "app/foundation/clock.h"
#include "app/foundation/text_lookup.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/tests/qml_scene.h"
#include "profile_fake_account.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

// Seconds since the epoch. The sample times are offsets from it and SetUp() puts the fake clock on
// the same moment, so relative times come out the same on every run.
constexpr qint64 kNow = 1'800'000'000;

std::shared_ptr<UserInfo> sampleUser() {
  auto user = std::make_shared<UserInfo>();
  user->email = "lin.wei@example.test";
  user->balance = 286'000;
  user->commissionBalance = 13'800;
  // Twelve full days plus 100 seconds: dividing the remaining 1,036,900 s by 86,400 gives 12, and
  // the spare seconds keep it at 12 if the clock moves on a little.
  user->expiredAt = kNow + 12 * 86'400 + 100;
  user->createdAt = kNow - 200 * 86'400;
  user->lastLoginAt = kNow - 3'600;
  user->remindExpire = 1;
  user->isPromoter = 1;
  user->promoterPlanId = 2;
  user->deviceLimit = 5;
  return user;
}

std::shared_ptr<Subscription> sampleSubscription() {
  auto sub = std::make_shared<Subscription>();
  // The plan needs a value before its name can be written through the arrow on the next line.
  sub->plan = SubscriptionPlan{};
  sub->plan->name = "Premium";
  return sub;
}

// One picture to take. The body is QML pasted into the root item of sceneQml(), so it may use the
// id scene and the SheetFrame component. A null prepare means that the page is drawn as it loads
// and needs no controller property.
struct Scene {
  const char* name;
  int height;
  const char* body;
  // Puts the page's controller into the state the scene shows.
  std::function<void(QObject* controller, FakeAccountPort&)> prepare;
};

template <typename T>
T* as(QObject* o) {
  // Gives null when the object is of another type, so T has to match the controller that the
  // scene's page exposes.
  return qobject_cast<T*>(o);
}

const std::vector<Scene>& scenes() {
  // Built once and shared by the tests. Positions matter: tests further down take entries 0 and 7
  // by index, so a new scene belongs at the end, or those indices have to move with it.
  static const std::vector<Scene> list = {
      {"profile_page", 1560, "ProfilePage { anchors.fill: parent }",
       [](QObject* c, FakeAccountPort&) {
         as<ProfileController>(c)->setUser(sampleUser());
         as<ProfileController>(c)->setSubscription(sampleSubscription());
         as<ProfileController>(c)->setUnseenReply(true);
         as<ProfileController>(c)->setPackageInfo("5.1.9", "10519", "VOSKDESK");
       }},
      {"profile_page_loading", 560, "ProfilePage { anchors.fill: parent }", nullptr},
      {"profile_edit", 760, "ProfileEditPage { anchors.fill: parent }",
       [](QObject* c, FakeAccountPort&) { as<ProfileEditController>(c)->setUser(sampleUser()); }},
      {"change_password", 640, "ChangePasswordPage { anchors.fill: parent }",
       [](QObject* c, FakeAccountPort&) {
         // Calls submit by name through the meta-object, so the controller's class need not be
         // named here. The new password is short and its repetition is empty.
         QMetaObject::invokeMethod(c, "submit", Q_ARG(QString, "old secret"), Q_ARG(QString, "short"), Q_ARG(QString, ""));
       }},
      {"totp_intro", 420, "TotpPage { anchors.fill: parent }", nullptr},
      {"totp_setup", 900, "TotpPage { anchors.fill: parent }",
       [](QObject* c, FakeAccountPort&) {
         // The set-up has to finish before a code is entered, as the confirmation belongs to the
         // secret it fetched. The code given here has five digits.
         runTask(as<TotpController>(c)->setupTask());
         as<TotpController>(c)->setCode("12345");
         runTask(as<TotpController>(c)->confirmTask());
       }},
      {"totp_enabled", 420, "TotpPage { anchors.fill: parent }",
       [](QObject*, FakeAccountPort&) {}},
      {"devices", 620, "DevicesPage { anchors.fill: parent }",
       [](QObject* c, FakeAccountPort&) {
         auto* d = as<DeviceListController>(c);
         runTask(d->loadTask());
         d->setDeviceLimit(5);
       }},
      {"devices_empty", 520, "DevicesPage { anchors.fill: parent }",
       [](QObject* c, FakeAccountPort& account) {
         // Must come before the load, because the fake copies its list when it is asked. The list
         // stays empty for the scenes that follow in the same test, so scenes that need devices
         // have to stand earlier.
         account.devices.clear();
         runTask(as<DeviceListController>(c)->loadTask());
       }},
      {"sheet_language", 520, R"QML(SheetFrame { title: Tr.tr("profile.language")
            LanguageSheet { width: parent.width; controller: AccountScreens.profile(scene) } })QML", nullptr},
      {"sheet_delete_account", 520, R"QML(SheetFrame { title: Tr.tr("profile.delete_account.sheet.title")
            DeleteAccountSheet { width: parent.width; error: Tr.tr("profile.delete_account.password.required") } })QML", nullptr},
      {"sheet_totp_disable", 400, R"QML(SheetFrame { title: Tr.tr("totp.disable.title")
            TotpDisableSheet { width: parent.width; error: Tr.tr("login.totp.invalid") } })QML", nullptr},
      {"sheet_totp_disable_password", 400, R"QML(SheetFrame { title: Tr.tr("totp.disable.title")
            TotpDisableSheet { width: parent.width; passwordMode: true } })QML", nullptr},
      {"legal_text", 420, R"QML(Rectangle { anchors.centerIn: parent; width: 360; height: consentColumn.implicitHeight + 40; radius: 16; color: AppPalette.surface
            Column { id: consentColumn; x: 20; y: 20; width: parent.width - 40; spacing: 12
                Text { text: Tr.tr("legal.consent.title"); color: AppPalette.textPrimary; font.pixelSize: 16; font.weight: Font.Bold }
                LegalText { width: parent.width; prefix: "legal.consent.body" }
                PrimaryButton { width: parent.width; expand: true; label: Tr.tr("legal.consent.accept"); action: function() {} }
                TextLinkButton { anchors.horizontalCenter: parent.horizontalCenter; label: Tr.tr("legal.consent.refuse"); action: function() {} } } })QML", nullptr},
      {"sheet_device_rename", 320, R"QML(SheetFrame { title: Tr.tr("devices.rename.title")
            DeviceRenameSheet { width: parent.width; error: Tr.tr("devices.rename.empty") } })QML", nullptr},
  };
  return list;
}

QByteArray sceneQml(const Scene& scene) {
  // The scene's body becomes the first child item of the root, which is where the tests look for
  // the page. SheetFrame passes its children on to the holder item and takes its height from them,
  // so a sheet is drawn as tall as its content asks, with the scene's height given as the maximum.
  return QByteArray(R"QML(import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import "qrc:/account/qml"
Rectangle {
    id: scene
    color: AppPalette.background
    // A sheet as the frame shows it: at most 480 wide, at the bottom, with its title.
    component SheetFrame: SheetContainer {
        id: frame
        default property alias body: holder.data
        width: Math.min(480, scene.width)
        anchors.bottom: parent.bottom
        maxHeight: scene.height
        contentImplicitHeight: holder.childrenRect.height
        height: implicitHeight
        contentItem: Item { id: holder; width: parent ? parent.width : 0; height: childrenRect.height }
    }
    )QML") + scene.body + "\n}\n";
}

// The parameter is a pair of dark mode and locale. The fixture also serves plain tests through
// subclasses, so SetUp() must not read the parameter.
class ProfileSnapshots : public ::testing::TestWithParam<std::tuple<bool, const char*>> {
 protected:
  // Each fake is declared before the scope that refers to it: members are destroyed in reverse
  // order, so the scope ends while its fake still exists.
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  FakeAccountPort account;

  void SetUp() override {
    // The clock takes milliseconds, kNow is in seconds.
    clock.setWallMs(kNow * 1000);
    // Routes lookups to the real translations, so the pictures show the texts of whichever locale
    // is set at the time.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      return AppTranslations::instance().text(key, params);
    });
    ProfileScreens::registerTypes();
    ProfileScreens::setAccountPortForTest(&account);
    // The same id as the first device below, which makes that row the current device.
    account.deviceId = "8f2c6a1e-this";
    Device self;
    self.deviceId = "8f2c6a1e-this";
    self.deviceName = "DESKTOP-LIN";
    self.platform = "windows";
    self.appVersion = "5.1.9";
    self.osVersion = "Windows 11";
    self.country = "SG";
    self.lastSeenAt = kNow - 30;
    Device phone;
    phone.deviceId = "c41d77aa";
    phone.platform = "ios";
    phone.appVersion = "5.1.7";
    phone.lastSeenAt = kNow - 3 * 3'600;
    Device old;
    // Neither name nor platform is set, so this row shows how a device with nearly no details is
    // drawn.
    old.deviceId = "0b9e31f4d2";
    old.lastSeenAt = kNow - 30 * 86'400;
    // Phone and old are listed twice to fill the page with five rows. The two lines after this
    // give the copies at positions 3 and 4 ids of their own, so no id occurs twice.
    account.devices = {self, phone, old, phone, old};
    account.devices[3].deviceId = "phone-2";
    account.devices[4].deviceId = "old-2";
  }
  void TearDown() override {
    // The port is a member of this fixture, so the pointer to it has to be withdrawn before the
    // fixture is destroyed.
    ProfileScreens::setAccountPortForTest(nullptr);
    TextLookup::install({});
  }
};

}  // namespace

TEST_P(ProfileSnapshots, EveryScreenAndSheetLoadsAndRenders) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(locale);
  for (const Scene& scene : scenes()) {
    QmlScene qml(QSize(480, scene.height));
    qml.theme.setDark(dark);
    QQuickItem* root = qml.load(sceneQml(scene));
    ASSERT_NE(root, nullptr) << scene.name << ": " << qml.errors().toStdString();
    // A missing page or property gives a null controller, which counts as a failure only for
    // scenes with a prepare step.
    QQuickItem* page = root->childItems().isEmpty() ? nullptr : root->childItems().first();
    QObject* controller = page ? page->property("controller").value<QObject*>() : nullptr;
    if (scene.prepare) {
      ASSERT_NE(controller, nullptr) << scene.name;
      scene.prepare(controller, account);
    }
    // Prepared here because the page's profile property is needed and prepare receives only the
    // controller. The scene's empty prepare function still matters: it makes the check above run,
    // so page is known to be non-null at this point.
    if (QString(scene.name) == "totp_enabled") {
      QObject* profile = page->property("profile").value<QObject*>();
      auto user = sampleUser();
      user->totpEnabled = true;
      as<ProfileController>(profile)->setUser(user);
    }
    qml.advance(600);
    const QImage image = qml.render();
    ASSERT_FALSE(image.isNull()) << scene.name;
    // A scene that comes out in one flat colour counts 0 and fails. Even for the smallest scene,
    // 480 by 320 or 153,600 pixels, the limit is only about one percent, so this shows that
    // something was drawn, not that it looks right.
    EXPECT_GT(pixelsDifferentFromCorner(image), 1500) << scene.name;
    // The name joins scene, theme and locale, for example "devices_dark_en_US", so the runs do not
    // overwrite each other's pictures.
    saveSnapshot(image, QStringLiteral("%1_%2_%3").arg(scene.name, dark ? "dark" : "light", locale));
  }
  // The translations are one instance for the whole process, so the locale is put back for the
  // tests that follow.
  AppTranslations::instance().setLocale("zh_CN");
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, ProfileSnapshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));

namespace {

// A class of its own because GoogleTest does not let TEST_F and TEST_P share one fixture class.
// GetParam() must not be called in its tests, as they have no parameter.
class DevicesScreenQml : public ProfileSnapshots {};

}  // namespace

TEST_F(DevicesScreenQml, TheCurrentDeviceOffersSignOutOthersRemoval) {
  AppTranslations::instance().setLocale("en_US");
  QmlScene qml(QSize(480, 620));
  QQuickItem* root = qml.load(sceneQml(scenes()[7]));  // "devices"
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  QQuickItem* page = root->childItems().first();
  auto* controller = qobject_cast<DeviceListController*>(page->property("controller").value<QObject*>());
  ASSERT_NE(controller, nullptr);
  runTask(controller->loadTask());
  qml.advance(100);
  const QVariantList rows = controller->rows();
  ASSERT_EQ(rows.size(), 5);
  // Opens the menu for a row and returns the values of its entries. The menu's loader is
  // recognised by having both an anchorRect and a deviceId property; if none is found the list is
  // empty and the comparison fails.
  const auto entriesFor = [&](int row) {
    QVariant ignored;
    QMetaObject::invokeMethod(page, "openMenu", Q_RETURN_ARG(QVariant, ignored), Q_ARG(QVariant, QVariant::fromValue(page)),
                              Q_ARG(QVariant, rows[row]));
    QStringList values;
    QObject* loader = nullptr;
    for (QObject* child : page->findChildren<QObject*>())
      if (child->property("anchorRect").isValid() && child->property("deviceId").isValid()) loader = child;
    if (!loader) return values;
    for (const QVariant& item : loader->property("items").toList()) values << item.toMap()["value"].toString();
    return values;
  };
  // Row 0 is the device whose id equals the account's own, so it offers signing out; row 1 is the
  // phone and offers removal instead.
  EXPECT_EQ(entriesFor(0), QStringList({"rename", "logoutCurrent"}));
  EXPECT_EQ(entriesFor(1), QStringList({"rename", "kick"}));
  // Renaming opens the sheet for that device with the controller.
  controller->rename(rows[1].toMap()["deviceId"].toString());
  // Lets the queued work run so that the sheet request has reached the fake host before it is
  // counted.
  pumpEvents();
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_EQ(ui.sheets[0].componentUrl, DeviceListController::kRenameSheetUrl);
  EXPECT_EQ(ui.sheets[0].properties["deviceId"].toString(), "c41d77aa");
  EXPECT_EQ(ui.sheets[0].properties["controller"].value<QObject*>(), controller);
  EXPECT_FALSE(ui.sheets[0].options.scrollable);
  // Completes the sheet with an invalid QVariant, that is, without a new name.
  ui.completeSheet(QVariant());
  AppTranslations::instance().setLocale("zh_CN");
}

namespace {
class ProfileFooterQml : public ProfileSnapshots {};
}  // namespace

// The footer's version line names the brand in the language of the moment: a change of language
// on the open page rewrites it.
TEST_F(ProfileFooterQml, TheVersionLineFollowsALanguageChange) {
  AppTranslations::instance().setLocale("zh_CN");
  QmlScene qml(QSize(480, 1560));
  QQuickItem* root = qml.load(sceneQml(scenes()[0]));  // "profile_page"
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  QQuickItem* page = root->childItems().first();
  auto* controller = qobject_cast<ProfileController*>(page->property("controller").value<QObject*>());
  ASSERT_NE(controller, nullptr);
  controller->setPackageInfo("5.1.9", "10519", "VOSKDESK");
  qml.advance(100);
  // The first round sets the locale that is already active, the next two change it, and the last
  // returns to the start, which also leaves the shared translations as the other tests expect
  // them.
  for (const char* locale : {"zh_CN", "en_US", "ja_JP", "zh_CN"}) {
    AppTranslations::instance().setLocale(locale);
    qml.advance(50);
    // Looks the brand up for a named locale rather than the current one, so the expected line does
    // not depend on the switch under test. The rest comes from setPackageInfo() above: "
    // V5.1.9+10519 VOSKDESK".
    const QString line = AppTranslations::lookup(QString::fromLatin1(locale), "brand.wordmark") + " V5.1.9+10519 VOSKDESK";
    EXPECT_EQ(controller->versionLine(), line) << locale;
    // Checked apart from the controller: its text could be right while the binding on the page
    // still shows the old one.
    EXPECT_NE(QmlScene::findByProperty(root, "text", line), nullptr) << locale << ": the page shows it";
  }
}
