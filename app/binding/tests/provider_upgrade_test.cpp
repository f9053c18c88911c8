// The update check as the boot runs it against the local provider, whose offer the test shapes:
// nothing new, an optional offer the user leaves, a forced one that holds the boot behind its
// sheet, a forced one this build cannot install (the "update required" state and its retry), a
// reply of the wrong shape, and the TV releases that every check brings.
#include "app/binding/app_boot_steps.h"
#include "app/binding/boot_dialogs.h"
#include "app/binding/tests/boot_steps_fixture.h"
#include "app/foundation/boot_orchestrator.h"
#include "app/foundation/clock_check.h"
#include "app/foundation/tests/store_test_helpers.h"
#include "app/service/tests/loopback_clock.h"
#include "app/service/transport/http_client.h"
#include "app/shell/update/upgrade_controller.h"
#include "app/vpn/region_service.h"
#include "sim/provider/routes/upgrade_routes.h"
#include "vosk_version.h"

namespace vosk::test {
namespace {

using json = nlohmann::json;

class UpgradeCheckTest : public BootStepsTest {
 protected:
  LogCapture log;
  std::unique_ptr<BootOrchestrator> orchestrator;
  std::unique_ptr<TaskProbe<void>> run;

  void TearDown() override {
    // Sheets the boot still waits behind close, as an installer's end of the program would.
    while (ui.completeSheet(QVariant())) pumpEvents();
    if (run) driveBetweenRequests(clock, [&] { return run->done(); }, 100, 10, 5000);
    run.reset();
    orchestrator.reset();
    BootStepsTest::TearDown();
  }

  json& offer() { return server.store(QStringLiteral("upgrade")); }
  UpgradeController* upgrades() { return ServiceRegistry::instance().find<UpgradeController>(); }

  void startBoot() {
    orchestrator = std::make_unique<BootOrchestrator>(steps.get());
    run = std::make_unique<TaskProbe<void>>(orchestrator->run());
  }
  bool until(const std::function<bool()>& done) { return driveBetweenRequests(clock, done, 100, 10, 20'000); }
  bool reachedSignIn() { return until([&] { return ui.replaced.contains("/login"); }); }
};

TEST_F(UpgradeCheckTest, TheOwnVersionIsLatestSoTheBootGoesOn) {
  startBoot();
  ASSERT_TRUE(reachedSignIn()) << orchestrator->status().toStdString();
  EXPECT_TRUE(ui.sheets.empty());
  const auto checks = server.requestsTo(QString::fromLatin1(UpgradeController::kCheckPath));
  ASSERT_EQ(checks.size(), 1);
  const json body = json::parse(checks[0].plainBody.toStdString());
  EXPECT_EQ(body["platform"], "windows");
  EXPECT_EQ(body["current_version"], VOSK_VERSION_TEXT);
  // Every check hands on the TV app's releases.
  ASSERT_EQ(upgrades()->tvReleases().size(), 1);
  EXPECT_EQ(upgrades()->tvReleases()[0].version, "2.3.0");
}

TEST_F(UpgradeCheckTest, AnOptionalOfferIsShownAndLeft) {
  sim::UpgradeRoutes::setLatestVersion(server, QStringLiteral("99.0.0"));
  ui.answerSheet(QVariant());  // "Later"
  startBoot();
  ASSERT_TRUE(reachedSignIn());
  ASSERT_EQ(ui.sheets.size(), 1u);
  const auto& sheet = ui.sheets[0];
  EXPECT_EQ(sheet.componentUrl, UpgradeController::kSheetUrl);
  EXPECT_TRUE(sheet.options.dismissible);
  EXPECT_TRUE(sheet.options.tag.isEmpty());
  const QVariantMap info = sheet.properties.value("info").toMap();
  EXPECT_EQ(info.value("latestVersion"), "99.0.0");
  EXPECT_EQ(info.value("currentVersion"), VOSK_VERSION_TEXT);
  EXPECT_TRUE(info.value("hasDirect").toBool());
  EXPECT_EQ(info.value("pans").toStringList(), QStringList{"https://pan.vosk.test/s/voskvpn"});
  ASSERT_TRUE(upgrades()->offer());
  const auto direct = UpgradeManifest::firstOfType(*upgrades()->offer(), QStringLiteral("direct"));
  ASSERT_TRUE(direct);
  // The stand-in serves its installer with its digest.
  EXPECT_EQ(direct->url, server.baseUrl() + sim::UpgradeRoutes::kInstallerPath);
  EXPECT_TRUE(UpgradeManifest::isSha256(direct->sha256.value_or(QString())));
}

TEST_F(UpgradeCheckTest, AForcedOfferHoldsTheBootBehindASheetThatCannotBeLeft) {
  sim::UpgradeRoutes::setLatestVersion(server, QStringLiteral("99.0.0"));
  offer()["force_update"] = true;
  startBoot();
  ASSERT_TRUE(until([&] { return !ui.sheets.empty(); }));
  EXPECT_FALSE(ui.sheets[0].options.dismissible);
  EXPECT_FALSE(ui.sheets[0].options.tag.isEmpty());
  clock.advance(60'000);
  pumpEvents();
  EXPECT_FALSE(run->done());
  EXPECT_FALSE(ui.replaced.contains("/login"));
  EXPECT_FALSE(ui.replaced.contains("/shell"));
}

TEST_F(UpgradeCheckTest, AForcedOfferWithoutAWayToInstallWaitsForARetry) {
  sim::UpgradeRoutes::setLatestVersion(server, QStringLiteral("99.0.0"));
  offer()["force_update"] = true;
  offer()["latest"]["artifacts"] = json::array({{{"type", "appstore"}, {"url", "https://apps.test/vosk"}}});
  offer()["latest"].erase("official_web");
  ui.answerSheet(QVariant());  // the offer's sheet closes: it has nothing to install with
  startBoot();
  ASSERT_TRUE(until([&] { return ui.sheets.size() == 2; }));
  EXPECT_TRUE(ui.sheets[0].options.dismissible);
  EXPECT_FALSE(ui.sheets[0].options.tag.isEmpty());
  EXPECT_EQ(ui.sheets[1].componentUrl, UpgradeController::kRequiredUrl);
  EXPECT_FALSE(ui.sheets[1].options.dismissible);
  EXPECT_EQ(ui.sheets[1].properties.value("siteUrl").toString(), "https://vosk.test");
  clock.advance(60'000);
  pumpEvents();
  EXPECT_FALSE(run->done());

  // Meanwhile the service takes the demand back: the retry finds nothing and the boot goes on.
  offer()["force_update"] = false;
  sim::UpgradeRoutes::setLatestVersion(server, QStringLiteral(VOSK_VERSION_TEXT));
  ASSERT_TRUE(ui.completeSheet(true));
  ASSERT_TRUE(reachedSignIn());
  EXPECT_EQ(server.countRequests(QString::fromLatin1(UpgradeController::kCheckPath)), 2);
}

TEST_F(UpgradeCheckTest, AReplyOfTheWrongShapeIsNoUpdate) {
  sim::UpgradeRoutes::setLatestVersion(server, QStringLiteral("99.0.0"));
  sim::Fault wrong;
  wrong.dataPatch = {{"has_update", "yes"}};
  server.injectFault(QString::fromLatin1(UpgradeController::kCheckPath), wrong);
  startBoot();
  ASSERT_TRUE(reachedSignIn());
  EXPECT_TRUE(ui.sheets.empty());
  EXPECT_TRUE(log.hasPrefix(QStringLiteral("[W] upgrade check failed | "))) << log.dump();
}

TEST_F(UpgradeCheckTest, NoUpdateStillReplacesTheTvReleases) {
  offer()["tv"] = json::array({{{"channel", "beta"}, {"version", "3.0.0"}, {"min_version", "2.0.0"}},
                               {{"channel", "broken"}, {"version", ""}}});
  startBoot();
  ASSERT_TRUE(reachedSignIn());
  EXPECT_TRUE(ui.sheets.empty());
  ASSERT_EQ(upgrades()->tvReleases().size(), 1);
  EXPECT_EQ(upgrades()->tvReleases()[0].channel, "beta");
  EXPECT_TRUE(upgrades()->tvReleases()[0].artifacts.isEmpty());
}

}  // namespace
}  // namespace vosk::test
