// Custom client builds: reading the provider's status, the rules that decide what can be
// ordered, ordering, and the polling while builds run (on the fake clock).
#include "app/referral/builds/custom_build_controller.h"
#include "app/referral/builds/custom_build_rules.h"
#include "app/referral/tests/referral_fixture.h"
#include "app/service/models/json_type_error.h"
#include "app/service/transport/api_exception.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// A build without a url gets no download_url key at all, which is how a queued, running or failed
// build is scripted here.
Json build(qint64 id, const char* platform, const char* version, const char* status, const char* url = nullptr) {
  Json b = {{"id", id}, {"platform", platform}, {"version", version}, {"status", status}};
  if (url) b["download_url"] = url;
  return b;
}

// Both flags are on and the four default versions equal FakeBuilds::version, so in a test that
// passes only builds, nothing but those builds can keep a platform from being selected. A test
// about versions passes its own second argument.
CustomBuildStatus statusOf(Json builds, Json versions = {{"android_apk", "2.0.0"}, {"macos_developerid", "2.0.0"},
                                                           {"windows", "2.0.0"}, {"linux", "2.0.0"}}) {
  return CustomBuildStatus::fromJson({{"global_enabled", true}, {"can_build", true}, {"buildable_versions", versions}, {"builds", builds}});
}

// Stands in for the provider behind CustomBuildController. The closures from source() capture this
// object, so declare it before the controller, which then goes first when the test ends. Replies
// are looked up at the moment of the request, so changing statuses between two polls changes what
// the next poll sees.
struct FakeBuilds {
  std::map<qint64, CustomBuildStatus> statuses;
  QList<qint64> asked;
  QList<QStringList> ordered;
  bool failTrigger = false;
  QString version = "2.0.0";
  CustomBuildController::Source source() {
    CustomBuildController::Source s;
    s.status = [this](qint64 id) -> QCoro::Task<CustomBuildStatus> {
      // Recorded on each status request, including the repeated ones, so the size of the list is
      // the number of fetches and its order shows which code was followed.
      asked << id;
      co_return CustomBuildStatus(statuses[id]);  // a copy: QCoro moves from what it returns
    };
    s.trigger = [this](qint64 id, QStringList platforms, QString version) -> QCoro::Task<QList<CustomBuild>> {
      // Thrown before the order is recorded, so ordered holds accepted orders only.
      if (failTrigger) throw ApiException(QStringLiteral("queue full"));
      // One flat list per order: the code id, the version, then the platforms, as in {"1",
      // "2.0.0", "windows", "linux"}.
      ordered << (QStringList{QString::number(id), version} + platforms);
      // The reply names no builds, so whatever the controller shows after an order has to come
      // from a status fetch.
      co_return QList<CustomBuild>{};
    };
    s.appVersion = [this] { return version; };
    return s;
  }
};

class CustomBuildTest : public ReferralFixture {};

}  // namespace

TEST(CustomBuildRecords, LenientFieldsInvalidBuildsDroppedAndANonListFails) {
  // Of the five entries, two survive: the first with its unreadable status turned into unknown,
  // and the last, whose id "9" becomes 9 and whose platform 7 becomes "7". Id 0, an empty platform
  // and a bare string are each dropped. The version map is stricter than the builds: linux with
  // the number 3 is left out instead of becoming "3".
  const CustomBuildStatus s = CustomBuildStatus::fromJson(
      {{"global_enabled", 0}, {"can_build", "true"}, {"buildable_versions", {{"windows", "2.0.0"}, {"linux", 3}}},
       {"builds", Json::array({build(1, "windows", "2.0.0", "weird"), {{"id", 0}, {"platform", "linux"}},
                               {{"id", "5"}, {"platform", ""}}, "not an object", {{"id", "9"}, {"platform", 7}, {"version", 2}}})},
       {"used_code_id", "12"}});
  EXPECT_FALSE(s.enabled);
  EXPECT_FALSE(s.canBuild) << "only the boolean true";
  EXPECT_EQ(s.buildableVersions, (QMap<QString, QString>{{"windows", "2.0.0"}}));
  ASSERT_EQ(s.builds.size(), 2);
  EXPECT_EQ(s.builds[0].status, InviteBuildStatus::unknown);
  EXPECT_EQ(s.builds[1].id, 9);
  EXPECT_EQ(s.builds[1].platform, "7");
  EXPECT_EQ(s.usedCodeId, 12);
  // A reply that is no object falls back to defaults that differ per flag: the feature counts as
  // enabled, but building is not allowed.
  const CustomBuildStatus empty = CustomBuildStatus::fromJson(Json("not an object"));
  EXPECT_TRUE(empty.enabled);
  EXPECT_FALSE(empty.canBuild);
  // Bad entries inside the list are dropped one by one, while a list of the wrong type fails the
  // whole parse.
  EXPECT_THROW(CustomBuildStatus::fromJson({{"builds", "nope"}}), JsonTypeError);
}

TEST(CustomBuildRules, WhatCanBeOrderedAndWhy) {
  const std::optional<QString> app = QStringLiteral("2.0.0");
  // A failed build of the current version leaves the platform selectable; a completed or a
  // running one does not.
  const CustomBuildStatus s = statusOf(Json::array({build(1, "windows", "2.0.0", "failed"), build(2, "linux", "2.0.0", "building"),
                                                    build(3, "android_apk", "2.0.0", "completed", "u"),
                                                    build(4, "macos_developerid", "1.0.0", "completed", "u")}));
  EXPECT_TRUE(CustomBuildRules::isSelectable(s, "windows", app));
  EXPECT_FALSE(CustomBuildRules::isSelectable(s, "linux", app));
  EXPECT_FALSE(CustomBuildRules::isSelectable(s, "android_apk", app));
  // The completed macOS build is for 1.0.0 and the buildable version is 2.0.0, so it does not
  // count as done.
  EXPECT_TRUE(CustomBuildRules::isSelectable(s, "macos_developerid", app));
  // Windows was selectable a moment ago with app version 2.0.0; at 1.9.0 it no longer matches the
  // buildable 2.0.0.
  EXPECT_FALSE(CustomBuildRules::isSelectable(s, "windows", QStringLiteral("1.9.0")));
  EXPECT_TRUE(CustomBuildRules::hasRunningCurrentBuild(s));
  // Only android_apk has a completed build of the current version; one platform still open is
  // enough for false.
  EXPECT_FALSE(CustomBuildRules::allBuilt(s));
  EXPECT_FALSE(CustomBuildRules::updateRequired(s, app));
  // The provider builds a newer release than this app: nothing selectable, an update required.
  const CustomBuildStatus newer = statusOf(Json::array(), {{"windows", "2.1.0"}, {"linux", "2.1.0"}});
  EXPECT_TRUE(CustomBuildRules::updateRequired(newer, app));
  // With the app's own version unknown there is nothing to compare 2.1.0 with, so no update is
  // demanded.
  EXPECT_FALSE(CustomBuildRules::updateRequired(newer, std::nullopt));
  // No buildable version at all counts as all built.
  EXPECT_TRUE(CustomBuildRules::allBuilt(statusOf(Json::array(), Json::object())));
  // Version and platform would both allow the order, so the refusal comes from can_build alone.
  // The missing builds list is accepted as none.
  Json notAllowed = {{"can_build", false}, {"buildable_versions", {{"windows", "2.0.0"}}}};
  EXPECT_FALSE(CustomBuildRules::isSelectable(CustomBuildStatus::fromJson(notAllowed), "windows", app));
}

TEST(CustomBuildRules, DownloadLabels) {
  CustomBuild linux;
  linux.platform = "linux";
  linux.version = "2.0.0";
  // Arch and format were not set: a linux build then reads as x64 and deb, and values given by the
  // provider replace both below.
  EXPECT_EQ(CustomBuildRules::label(linux), "Linux x64.deb · v2.0.0");
  linux.arch = "arm64";
  linux.format = "rpm";
  EXPECT_EQ(CustomBuildRules::label(linux), "Linux arm64.rpm · v2.0.0");
  CustomBuild apk;
  apk.platform = "android_apk";
  apk.version = "2.0.0";
  EXPECT_EQ(CustomBuildRules::label(apk), "Android APK · v2.0.0");
  // A platform without a display name is shown by its raw key, so a new one at the provider still
  // gets a label.
  apk.platform = "tv_box";
  EXPECT_EQ(CustomBuildRules::label(apk), "tv_box · v2.0.0");
}

TEST_F(CustomBuildTest, FollowsTheProvidersUsedCodeOnceAndLoadsWhileStarting) {
  FakeBuilds service;
  CustomBuildStatus used = statusOf(Json::array({build(8, "windows", "2.0.0", "completed", "https://d/w")}));
  // Both codes answer with the same used code. The reply for 1 sends the controller on to 2, and
  // the reply for 2 names itself, which ends the chain.
  used.usedCodeId = 2;
  service.statuses[1] = used;
  service.statuses[2] = used;
  CustomBuildController controller(service.source());
  controller.onInit();
  // No code is selected and no request has gone out yet; loading already counts from the start, so
  // the page does not flash an empty state.
  EXPECT_TRUE(controller.loading());
  controller.selectCode(1);
  pumpEvents();
  // Exactly two requests: the code asked for, then the one its reply named.
  EXPECT_EQ(service.asked, (QList<qint64>{1, 2}));
  EXPECT_EQ(controller.selectedCode(), 2);
  ASSERT_TRUE(controller.hasStatus());
  EXPECT_FALSE(controller.loading());
  EXPECT_TRUE(controller.codeLocked());
  // The switch happens once: a later reply naming another code is kept as it is.
  CustomBuildStatus other = used;
  other.usedCodeId = 5;
  service.statuses[3] = other;
  controller.pickCode(3);
  pumpEvents();
  // The reply for 3 names code 5, yet 5 is neither selected nor asked for.
  EXPECT_EQ(controller.selectedCode(), 3);
  EXPECT_EQ(service.asked.last(), 3);
}

TEST_F(CustomBuildTest, OrderingQueuesPollsEverySixtySecondsAndStopsWhenDone) {
  FakeBuilds service;
  service.statuses[1] = statusOf(Json::array());
  CustomBuildController controller(service.source());
  controller.onInit();
  controller.selectCode(1);
  pumpEvents();
  controller.togglePlatform("windows");
  controller.togglePlatform("linux");
  controller.togglePlatform("ios");  // not a platform of the rows
  EXPECT_EQ(controller.selectedPlatforms(), (QStringList{"windows", "linux"}));
  // A failed order keeps the choice.
  service.failTrigger = true;
  // The exception from the source ends inside trigger(): the task completes and the triggering
  // flag is cleared, so the user can order again with the same two platforms.
  runTask(controller.trigger());
  EXPECT_EQ(controller.selectedPlatforms(), (QStringList{"windows", "linux"}));
  EXPECT_FALSE(controller.triggering());
  service.failTrigger = false;
  // Set before the order, because the fetch that follows it must already find the two pending
  // builds; they are what starts the polling.
  service.statuses[1] = statusOf(Json::array({build(1, "windows", "2.0.0", "pending"), build(2, "linux", "2.0.0", "pending")}));
  runTask(controller.trigger());
  EXPECT_EQ(service.ordered, QList<QStringList>{(QStringList{"1", "2.0.0", "windows", "linux"})});
  EXPECT_TRUE(controller.selectedPlatforms().isEmpty());
  EXPECT_TRUE(controller.polling());
  EXPECT_TRUE(controller.runningHint());
  // Taken after the order's own fetch, so the counts below are polls only. At 59 seconds there is
  // none, and the one at 60 makes before + 1.
  const qsizetype before = service.asked.size();
  clock.advance(59'000);
  EXPECT_EQ(service.asked.size(), before);
  clock.advance(1'000);
  EXPECT_EQ(service.asked.size(), before + 1);
  service.statuses[1] = statusOf(Json::array({build(1, "windows", "2.0.0", "completed", "https://d/w"),
                                              build(2, "linux", "2.0.0", "failed")}));
  // This poll finds one build completed and the other failed. Both count as finished, so it is the
  // last: three more minutes leave the count at before + 2.
  clock.advance(60'000);
  EXPECT_FALSE(controller.polling());
  clock.advance(180'000);
  EXPECT_EQ(service.asked.size(), before + 2);
  // The rows: a download for windows, the failed chip for linux, selection for the others.
  QStringList states;
  for (const QVariant& row : controller.rows()) states << row.toMap()["state"].toString();
  EXPECT_EQ(states, (QStringList{"select", "select", "download", "failed"}));
  // Ordering stays on offer, since two platforms have no build yet and the failed linux build can
  // be ordered again.
  EXPECT_EQ(controller.action(), "trigger");
  const QVariantList downloads = controller.downloadsFor("windows", false);
  ASSERT_EQ(downloads.size(), 1);
  EXPECT_EQ(downloads[0].toMap()["label"].toString(), "Windows · v2.0.0");
  controller.onClose();
}

TEST_F(CustomBuildTest, ThePollRestsWhileThePageIsHiddenAndFetchesWhenItIsBack) {
  FakeBuilds service;
  service.statuses[1] = statusOf(Json::array({build(1, "windows", "2.0.0", "building")}));
  CustomBuildController controller(service.source());
  controller.onInit();
  controller.selectCode(1);
  pumpEvents();
  ASSERT_TRUE(controller.polling());
  const qsizetype before = service.asked.size();
  // The page goes under another one, or the window to the tray: nothing is asked meanwhile.
  controller.setPageShown(false);
  EXPECT_FALSE(controller.polling());
  // At one poll a minute this stretch would have held thirty requests.
  clock.advance(30 * 60'000);
  EXPECT_EQ(service.asked.size(), before);
  // Back: one fetch at once, and the minute's pace again.
  controller.setPageShown(true);
  pumpEvents();
  EXPECT_EQ(service.asked.size(), before + 1);
  EXPECT_TRUE(controller.polling());
  clock.advance(60'000);
  EXPECT_EQ(service.asked.size(), before + 2);
  // A status fetched while hidden that still builds keeps the poll resting, not running.
  controller.setPageShown(false);
  // Hiding the page stops the timer only. An explicit fetch still goes out and is the third
  // request since the baseline.
  runTask(controller.fetchStatus());
  EXPECT_FALSE(controller.polling());
  clock.advance(5 * 60'000);
  EXPECT_EQ(service.asked.size(), before + 3);
  // Done meanwhile: showing the page again needs no poll.
  service.statuses[1] = statusOf(Json::array({build(1, "windows", "2.0.0", "completed", "https://d/w")}));
  controller.setPageShown(true);
  pumpEvents();
  // The fetch on return is the fourth request. Its reply has no running build, so the timer is not
  // started again.
  EXPECT_EQ(service.asked.size(), before + 4);
  EXPECT_FALSE(controller.polling());
  controller.onClose();
}

TEST_F(CustomBuildTest, TheActionButtonsCases) {
  FakeBuilds service;
  CustomBuildController controller(service.source());
  controller.onInit();
  // Written out by hand because statusOf() sets global_enabled to true. Windows could otherwise be
  // ordered, which shows that the switched-off feature goes before the rest.
  Json disabled = {{"global_enabled", false}, {"can_build", true}, {"buildable_versions", {{"windows", "2.0.0"}}}};
  service.statuses[1] = CustomBuildStatus::fromJson(disabled);
  controller.selectCode(1);
  pumpEvents();
  EXPECT_EQ(controller.action(), "maintenance");
  // The version list is cut to windows alone; with the default four, three platforms would still
  // be open and the action would not be allBuilt.
  service.statuses[2] = statusOf(Json::array({build(1, "windows", "2.0.0", "completed", "u")}), {{"windows", "2.0.0"}});
  controller.pickCode(2);
  pumpEvents();
  EXPECT_EQ(controller.action(), "allBuilt");
  // Nothing is built and 3.0.0 is ahead of the app's 2.0.0, so the button asks for an update
  // instead of offering an order.
  service.statuses[3] = statusOf(Json::array(), {{"windows", "3.0.0"}});
  controller.pickCode(3);
  pumpEvents();
  EXPECT_EQ(controller.action(), "updateRequired");
}
