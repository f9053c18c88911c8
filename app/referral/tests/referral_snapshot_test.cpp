// Every referral, activity and ledger screen, sheet and dialog offscreen, light and dark,
// Chinese and English, over the real controllers against the local provider's demo data; the
// renders go to $VOSK_SNAPSHOT_DIR to be looked at.
#include "app/account/profile_screens.h"
#include "app/referral/activity/activity_feed.h"
#include "app/referral/builds/custom_build_controller.h"
#include "app/referral/feed_controller.h"
#include "app/referral/invite/invite_controller.h"
#include "app/referral/tests/referral_provider_fixture.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/tests/qml_scene.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// One picture to take. `body` is QML text that sceneQml() pastes into a common root, and `height`
// is that root's height at a fixed width of 480. An empty `ready` means the scene is rendered
// without waiting for data; one that returns false fails the test.
struct Scene {
  const char* name;
  int height;
  const char* body;
  // Waits for (or brings about) the state the scene shows; the page is the scene's first child.
  std::function<bool(QQuickItem* page)> ready;
};

// Reads a QML property of the page as an object of type T. The result is null when there is no
// page, no such property, or the object is of another type, so callers check it before use.
template <typename T>
T* controllerOf(QQuickItem* page, const char* property = "controller") {
  return page ? qobject_cast<T*>(page->property(property).value<QObject*>()) : nullptr;
}

// Wraps a scene's body in a root Rectangle and two inline components that stand in for the
// application's sheet and dialog frames. Inline components create no items by themselves, so the
// body's element becomes the root's first child, which the test relies on to find the page. The
// root's id `scene` is in scope for the bodies, which pass it to calls such as
// ReferralScreens.invite(scene).
QByteArray sceneQml(const Scene& scene) {
  return QByteArray(R"QML(import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "qrc:/referral/qml/invite"
import "qrc:/referral/qml/activity"
import "qrc:/referral/qml/ledgers"
import "qrc:/referral/qml/links"
Rectangle {
    id: scene
    color: AppPalette.background
    // A sheet as the frame shows it: at most 480 wide, at the bottom, with its title.
    component SheetFrame: SheetContainer {
        default property alias body: holder.data
        width: Math.min(480, scene.width)
        anchors.bottom: parent.bottom
        maxHeight: scene.height
        contentImplicitHeight: holder.childrenRect.height
        height: implicitHeight
        contentItem: Item { id: holder; width: parent ? parent.width : 0; height: childrenRect.height }
    }
    // A dialog as the frame shows it: the card and its OK button.
    component DialogFrame: Rectangle {
        default property alias body: dialogBody.data
        width: 360
        anchors.centerIn: parent
        height: dialogColumn.implicitHeight + 40
        radius: 16
        color: AppPalette.surface
        Column {
            id: dialogColumn
            x: 20; y: 20; width: parent.width - 40; spacing: 20
            Item { id: dialogBody; width: parent.width; height: childrenRect.height }
            PrimaryButton { width: parent.width; expand: true; label: Tr.tr("common.ok"); action: function() {} }
        }
    }
    )QML") + scene.body + "\n}\n";
}

// The parameter is the pair of dark mode and locale.
class ReferralSnapshots : public ReferralProviderFixture, public ::testing::WithParamInterface<std::tuple<bool, const char*>> {
 protected:
  void SetUp() override {
    ReferralProviderFixture::SetUp();
    // Texts come from the real translations here, so a render shows wording in the locale under
    // test and its true length.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      return AppTranslations::instance().text(key, params);
    });
    ProfileScreens::registerTypes();
    // This app's release is the one the provider builds (it names the one the requests carry).
    runTask(invites->buildStatus(1));
    // Reads the version header back from the request just recorded, so the buildStatus call has to
    // come first: last() needs at least one entry.
    QCoreApplication::setApplicationVersion(QString::fromUtf8(
        server.requestsTo(QStringLiteral("/api/v1/app/invite-build/status")).last().header("X-App-Version")));
    // The user record and the site configuration are in place before the first scene is built, and
    // all scenes of a run share them.
    runTask(users().refresh(true));
    auto* site = ServiceRegistry::instance().find<SiteConfigService>();
    runTask(site->refresh());
  }
  void TearDown() override {
    // Version and locale belong to the whole process, so they are set back here or the next test
    // would inherit them.
    QCoreApplication::setApplicationVersion(QString());
    AppTranslations::instance().setLocale("zh_CN");
    ReferralProviderFixture::TearDown();
  }

  // Waits until the controller in the given property reports PageState::loaded. False means there
  // is no such controller, or the wait ended before the load did.
  template <typename T>
  bool loaded(QQuickItem* page, const char* property = "controller") {
    auto* c = controllerOf<T>(page, property);
    return c && waitFor([c] { return c->status() == PageState::loaded; });
  }

  // The invite controller a sheet's scene made for itself has loaded.
  bool inviteLoaded(QQuickItem* frame) {
    // The sheets hand the root item to ReferralScreens.invite(), so the search starts at the
    // frame's parent, which is that root, and covers all its descendants. Searching from the frame
    // itself would miss a controller that hangs on the root.
    auto* c = frame && frame->parentItem() ? frame->parentItem()->findChild<InviteController*>() : nullptr;
    return c && waitFor([c] { return c->status() == PageState::loaded; });
  }

  // The list is in running order, and the order matters: the scenes share one set of services, so
  // what one `ready` changes is seen by those after it. The callbacks capture this fixture and
  // must not outlive it.
  std::vector<Scene> scenes() {
    return {
        {"invite_page", 1500, "InvitePage { anchors.fill: parent }",
         [this](QQuickItem* page) {
           // The invite page has two controllers that load separately, so both must be done. For
           // the builds that means a status has arrived and no request is running.
           auto* builds = controllerOf<CustomBuildController>(page, "builds");
           return loaded<InviteController>(page) && builds && waitFor([builds] { return builds->hasStatus() && !builds->loading(); });
         }},
        {"sheet_rate", 520, R"QML(SheetFrame { title: Tr.tr("invite.rate.sheet.title")
            RateSheet { width: parent.width; controller: ReferralScreens.invite(scene) } })QML",
         [this](QQuickItem* frame) { return inviteLoaded(frame); }},
        {"sheet_transfer", 560, R"QML(SheetFrame { title: Tr.tr("invite.transfer.title")
            TransferSheet { id: t; width: parent.width; controller: ReferralScreens.invite(scene)
                Component.onCompleted: { t.form.amountText = "900"; t.form.submit() } } })QML",
         [this](QQuickItem* frame) { return inviteLoaded(frame); }},
        {"sheet_withdraw", 860, R"QML(SheetFrame { title: Tr.tr("withdraw.title")
            WithdrawSheet { id: w; width: parent.width; available: 23680
                Component.onCompleted: { w.form.amountText = "99.5"; } } })QML",
         nullptr},
        {"sheet_withdraw_below_minimum", 860, R"QML(SheetFrame { title: Tr.tr("withdraw.title")
            WithdrawSheet { width: parent.width; available: 9999 } })QML",
         [this](QQuickItem*) {
           users().resetForLogout();  // no user record: the opened amount stands in
           return true;
         }},
        {"sheet_code_picker", 420, R"QML(SheetFrame { title: Tr.tr("invite.build.codePicker.title")
            CodePickerSheet { width: parent.width
                codes: [{ id: 1, code: "VOSKDEMO", regCount: 7, paidCount: 3 }, { id: 2, code: "VOSKTEAM", regCount: 2, paidCount: 0 }] } })QML",
         nullptr},
        {"sheet_downloads", 360, R"QML(SheetFrame { title: Tr.tr("invite.build.downloadTitle")
            BuildDownloadSheet { width: parent.width
                rows: [{ label: "Android APK · v0.9.0", url: "https://downloads.vosk.test/partner/1/android_apk-0.9.0" },
                       { label: "Linux arm64.rpm · v0.9.0", url: "https://downloads.vosk.test/partner/1/linux-0.9.0-with-a-long-name-that-wraps-onto-a-second-line" }] } })QML",
         nullptr},
        {"dialog_bind_invite", 520, R"QML(DialogFrame { BindInviteBody { width: parent.width
            body: Tr.tr("invite.bind.confirm_body"); code: "GIFT2024" } })QML",
         nullptr},
        {"dialog_reward", 640, R"QML(DialogFrame { RewardDialogBody { width: parent.width
            title: Tr.tr("activity.checkin.rewardTitle"); subtitle: Tr.tr("activity.checkin.rewardSubtitle")
            items: [{ icon: "bolt", title: Tr.tr("activity.checkin.rewardTraffic.label"), value: "+1.5 GB", tone: "primary" },
                    { icon: "clock", title: Tr.tr("activity.checkin.rewardExpire.label"), value: "+1.5 h", tone: "accent" }] } })QML",
         nullptr},
        {"dialog_reward_empty", 520, R"QML(DialogFrame { RewardDialogBody { width: parent.width
            title: Tr.tr("activity.checkin.rewardTitle"); subtitle: Tr.tr("activity.checkin.rewardSubtitle")
            emptyText: Tr.tr("activity.checkin.rewardNone") } })QML",
         nullptr},
        {"activity_center", 1100, "ActivityCenterPage { anchors.fill: parent }",
         [this](QQuickItem* page) {
           // The feed tells its state by a plain loaded flag and not by a PageState, so
           // loaded<T>() does not fit it.
           auto* feed = controllerOf<ActivityFeed>(page, "feed");
           return feed && waitFor([feed] { return feed->loaded(); });
         }},
        {"activity_center_rewards", 900, R"QML(ActivityCenterPage { anchors.fill: parent; tab: "rewards" })QML",
         [this](QQuickItem* page) { return waitFor([page] { return page->property("grants").value<QObject*>() != nullptr; }) &&
                                           loaded<FeedController>(page, "grants"); }},
        {"sheet_activity_detail", 700, R"QML(SheetFrame { title: "Invite friends"
            ActivityDetailSheet { width: parent.width; detail: ReferralScreens.activityFeed(scene).detail(0) } })QML",
         [this](QQuickItem*) { return waitFor([this] { return activities->loaded(); }); }},
        {"sheet_activity", 900, R"QML(SheetFrame { title: Tr.tr("activity.title")
            ActivitySheet { width: parent.width } })QML",
         [this](QQuickItem*) {
           // Brings the state about itself: both loads run to their end here, so the sheet has
           // check-in and activity data when it is rendered.
           runTask(checkins->refresh());
           runTask(activities->refresh());
           return true;
         }},
        {"fund_log_balance", 900, "FundLogPage { anchors.fill: parent }",
         [this](QQuickItem* page) { return waitFor([page] { return page->property("balance").value<QObject*>() != nullptr; }) &&
                                           loaded<FeedController>(page, "balance"); }},
        {"fund_log_commission", 900, R"QML(FundLogPage { anchors.fill: parent; tab: "commission" })QML",
         [this](QQuickItem* page) { return waitFor([page] { return page->property("commission").value<QObject*>() != nullptr; }) &&
                                           loaded<FeedController>(page, "commission"); }},
        {"traffic_log", 1000, "TrafficLogPage { anchors.fill: parent }",
         [this](QQuickItem* page) {
           // Must come first: the cards searched below are made from the loaded entries.
           if (!loaded<FeedController>(page)) return false;
           // The first day with several rates shows its breakdown open.
           QMetaObject::invokeMethod(page, [page] {
             // The cards are recognised by their properties, not by a type: a valid `day` and at
             // least two `entries`. A day with one entry is passed over, the first with two is
             // opened and the search stops. If no day qualifies, the page is rendered as it is.
             for (QQuickItem* card : page->findChildren<QQuickItem*>())
               if (card->property("day").isValid() && card->property("entries").toList().size() >= 2) {
                 card->setProperty("expanded", true);
                 break;
               }
           });
           return true;
         }},
    };
  }
};

}  // namespace

// Loads each scene in a QmlScene of its own, lets it reach its state, renders it and saves the
// picture. A failed ASSERT ends the run for this theme and locale, while too plain a picture is
// only recorded and the remaining scenes still run.
TEST_P(ReferralSnapshots, EveryScreenSheetAndDialogLoadsAndRenders) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(locale);
  for (const Scene& scene : scenes()) {
    QmlScene qml(QSize(480, scene.height));
    // Theme and locale are both set before the QML is loaded, so its bindings start out with the
    // right values.
    qml.theme.setDark(dark);
    QQuickItem* root = qml.load(sceneQml(scene));
    ASSERT_NE(root, nullptr) << scene.name << ": " << qml.errors().toStdString();
    QQuickItem* page = root->childItems().isEmpty() ? nullptr : root->childItems().first();
    if (scene.ready) ASSERT_TRUE(scene.ready(page)) << scene.name;
    // Comes after `ready`, so that changes set off by the arriving data have moved on before the
    // picture is taken.
    qml.advance(1400);
    const QImage image = qml.render();
    ASSERT_FALSE(image.isNull()) << scene.name;
    // Catches a scene that loads without errors but paints almost nothing: a picture of one colour
    // has 0 differing pixels. At one pixel per unit the smallest scene, 480 by 360, has 172800
    // pixels, so the limit is under one percent.
    EXPECT_GT(pixelsDifferentFromCorner(image), 1500) << scene.name;
    // Scene, theme and locale together make the name, such as referral_sheet_rate_dark_en_US, so
    // scene names must be unique or one picture would replace another.
    saveSnapshot(image, QStringLiteral("referral_%1_%2_%3").arg(scene.name, dark ? "dark" : "light", locale));
    // That scene's `ready` dropped the user record, so it is loaded again for the scenes that
    // follow. The match is by name: renaming the scene means changing this line too.
    if (QString(scene.name) == "sheet_withdraw_below_minimum") runTask(users().refresh(true));
  }
}

// Two themes times two locales give four runs; with 17 scenes each, that is 68 pictures.
INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, ReferralSnapshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));
