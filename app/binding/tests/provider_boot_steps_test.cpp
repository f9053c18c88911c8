// A whole boot run over the bound services, against the local provider server.
#include "app/binding/app_binding.h"
#include "app/binding/app_boot_steps.h"
#include "app/binding/boot_dialogs.h"
#include "app/shell/home/shell_binding.h"
#include "app/foundation/app_lifecycle.h"
#include "app/shell/home/home_controller.h"
#include "app/binding/tests/binding_fixture.h"
#include "app/binding/tests/boot_steps_fixture.h"
#include "app/foundation/app_config.h"
#include "app/foundation/boot_orchestrator.h"
#include "app/foundation/boot_report_store.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/clock_check.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/text_lookup.h"
#include "app/service/discovery/boot_connectivity.h"
#include "app/service/discovery/endpoint_health.h"
#include "app/service/transport/http_client.h"
#include "app/service/service_log.h"
#include "app/service/tests/loopback_clock.h"
#include "app/vpn/region_service.h"
#include "runner/core/channel/binary_messenger.h"
#include "sim/provider/provider_server.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_connectivity_watcher.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"
#include "vosk_version.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace vosk::test {
namespace {

// A first start without a token runs the whole boot: the provider sees exactly one device
// registration, the route is replaced once, with the sign-in screen, and no failure report is left
// on disk.
TEST_F(BootStepsTest, SignedOutBootRegistersTheDeviceAndEndsOnTheSignInScreen) {
  BootOrchestrator orchestrator(steps.get());
  boot(orchestrator);

  EXPECT_FALSE(orchestrator.failed()) << orchestrator.errorSummary().toStdString();
  EXPECT_EQ(orchestrator.status(), "boot.ready");
  // The whole list is compared, so a detour through another route on the way would fail here too.
  EXPECT_EQ(ui.replaced, QStringList{"/login"});
  EXPECT_EQ(server.countRequests("/api/v1/app/device/register"), 1);
  // An assertion that ends the test, because the next line takes the first device and needs the
  // list not to be empty.
  ASSERT_EQ(server.devices().size(), 1);
  EXPECT_FALSE(server.devices().front().deviceId.isEmpty());
  EXPECT_TRUE(local->readBool(QString::fromLatin1(AppBootSteps::kOnboardingDoneKey)));
  // The redirect is held back only while the boot runs.
  EXPECT_FALSE(ServiceRegistry::instance().find<SessionController>()->suppressLoginRedirect());
  EXPECT_FALSE(QFile::exists(BootReportStore::file()));
}

// With the handshake refused each time, the boot has to end as failed without leaving the splash
// screen: no route is replaced and no device is registered. One line in the report file tells
// where it stopped.
TEST_F(BootStepsTest, RefusedHandshakeFailsTheBootAndRecordsIt) {
  sim::Fault refused;
  refused.httpStatus = 503;  // a bare error: no service error code
  // Far more refusals than the boot makes attempts, so that a retry doesn't get through and turn
  // the failure into a success.
  refused.times = 1000;
  server.injectFault(QStringLiteral("/api/v1/app/handshake/init"), refused);
  // As the host names the application.
  QCoreApplication::setApplicationVersion(QStringLiteral(VOSK_VERSION_TEXT));

  BootOrchestrator orchestrator(steps.get());
  boot(orchestrator);
  // The application version is global to the process. It is put back before the checks, so that a
  // failing ASSERT can't leave it set for later tests. The report was written during the boot and
  // already holds its version.
  QCoreApplication::setApplicationVersion(QString());

  EXPECT_TRUE(orchestrator.failed());
  EXPECT_EQ(orchestrator.status(), "boot.failed");
  EXPECT_TRUE(ui.replaced.isEmpty());
  EXPECT_TRUE(server.devices().isEmpty());
  const auto lines = BootReportStore::readBootReports(BootReportStore::file());
  ASSERT_EQ(lines.size(), 1);
  // The connection's own progress reached the splash screen: the failure is recorded at the
  // network wait that followed the quick retries.
  EXPECT_EQ(lines[0]["boot_step"], "boot.waitingNetwork");
  EXPECT_EQ(lines[0].value("app_version", ""), VOSK_FULL_VERSION_TEXT);
  EXPECT_FALSE(lines[0].contains("endpoint_resolve")) << "no endpoint race ran: " << lines[0].dump();
  // A lower bound only, since the wait for the network may try again after the quick attempts.
  EXPECT_GE(server.countRequests("/api/v1/app/handshake/init"), BootConnectivity::kQuickAttempts);
}

}  // namespace
}  // namespace vosk::test

namespace vosk::test {
namespace {

// The base fixture with the consent still open, so that a boot meets the dialogs. The flag is set
// in the constructor because GoogleTest runs that before SetUp(). Each answer is chosen beforehand
// with answerConfirm(), and the dialogs that came up are read from ui.confirms afterwards.
class BootDialogsTest : public BootStepsTest {
 protected:
  int quits = 0;
  BootDialogsTest() { consentGiven = false; }
  void SetUp() override {
    BootStepsTest::SetUp();
    // Quitting only counts here, since a real quit would end the test process. It is set after the
    // base SetUp() because it needs the boot steps to exist.
    steps->setQuit([this] { ++quits; });
  }
  // For tests about other dialogs: with the key already stored, the consent doesn't come up and
  // take the prepared answer.
  void acceptConsentBefore() { runTask(local->write(QString::fromLatin1(BootDialogs::kConsentKey), true)); }
  // Changes the provider's configuration in place, so the notice reaches the client with a later
  // boot and not at once.
  void setUrgentNotice(const QString& title, const QString& content) {
    server.store(QStringLiteral("config"))["site"]["urgent_notice"] = {{"title", title.toStdString()},
                                                                      {"content", content.toStdString()}};
  }
  // Counts by title, because ui.confirms gathers the dialogs of all boots in a test. A notice
  // shown at two starts gives 2, whatever else was asked in between.
  int noticesShown(const QString& title) const {
    int n = 0;
    for (const auto& c : ui.confirms) n += c.title == title ? 1 : 0;
    return n;
  }
};

TEST_F(BootDialogsTest, ConsentIsAskedOnceAndTheBootGoesOnWhenAccepted) {
  ui.answerConfirm(true);
  BootOrchestrator first(steps.get());
  boot(first);
  // Must end the test when it fails, as the lines below read the first entry.
  ASSERT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(ui.confirms[0].title, "legal.consent.title");
  EXPECT_EQ(ui.confirms[0].confirmLabel, "legal.consent.accept");
  EXPECT_EQ(ui.confirms[0].cancelLabel, "legal.consent.refuse");
  EXPECT_EQ(ui.confirms[0].contentUrl, BootDialogs::kConsentBodyUrl);
  EXPECT_TRUE(ui.confirms[0].action) << "only its buttons close it";
  EXPECT_TRUE(local->readBool(QString::fromLatin1(BootDialogs::kConsentKey)));
  EXPECT_EQ(ui.replaced, QStringList{"/login"});

  // A new orchestrator over the same steps and the same local store acts as the next start. It
  // finds the consent key stored, so the number of dialogs stays at 1.
  BootOrchestrator second(steps.get());
  boot(second);
  EXPECT_EQ(ui.confirms.size(), 1u);
  EXPECT_EQ(quits, 0);
}

TEST_F(BootDialogsTest, RefusedConsentEndsTheProcessAndTheBootStops) {
  ui.answerConfirm(false);
  BootOrchestrator orchestrator(steps.get());
  // A refused consent leaves the run unfinished for good, so the test holds the task in a probe
  // and drives events until the quit arrives instead of waiting for the boot's end.
  TaskProbe<void> run(orchestrator.run());
  driveBetweenRequests(clock, [&] { return quits > 0; }, 100);
  EXPECT_EQ(quits, 1);
  // Neither done nor failed: the run stays suspended at the refusal, so nothing behind the consent
  // step happens.
  EXPECT_FALSE(run.done());
  EXPECT_FALSE(orchestrator.failed());
  EXPECT_TRUE(ui.replaced.isEmpty());
  // A refusal isn't remembered, so the next start asks again.
  EXPECT_FALSE(local->readBool(QString::fromLatin1(BootDialogs::kConsentKey)));
}

// A dialog that can't be shown is no answer. It counts neither as accepted, which would store the
// key, nor as refused, which would quit.
TEST_F(BootDialogsTest, WithoutAWindowTheConsentIsNeitherAskedNorStored) {
  ui.navigator = false;
  BootOrchestrator orchestrator(steps.get());
  boot(orchestrator);
  EXPECT_TRUE(ui.confirms.empty());
  EXPECT_EQ(quits, 0);
  EXPECT_FALSE(local->readBool(QString::fromLatin1(BootDialogs::kConsentKey)));
}

TEST_F(BootDialogsTest, OnlyDontShowAgainDismissesTheUrgentNotice) {
  acceptConsentBefore();
  setUrgentNotice("Maintenance tonight", "Service pauses 02:00-03:00.");
  // The key is computed here from the same title and content, to be compared later with what the
  // dialog stores.
  const QString key = BootDialogs::noticeKey("Maintenance tonight", "Service pauses 02:00-03:00.");
  // Stands for one start of the program. The orchestrator is new each time, while the steps, the
  // local store and the recorded dialogs carry over. The notice's count thus runs 1 after OK, 1
  // without a window, 2 when it is dismissed and 2 at the start after that.
  auto bootOnce = [&] {
    BootOrchestrator orchestrator(steps.get());
    boot(orchestrator);
    EXPECT_FALSE(orchestrator.failed()) << orchestrator.errorSummary().toStdString();
  };

  // OK: shown again at the next start.
  ui.answerConfirm(true);
  bootOnce();
  ASSERT_EQ(noticesShown("Maintenance tonight"), 1);
  // A reference into the recorded dialogs, to be read before the next boot adds to them.
  const ConfirmOptions& shown = ui.confirms.back();
  EXPECT_EQ(shown.body, "Service pauses 02:00-03:00.");
  EXPECT_EQ(shown.confirmLabel, "common.ok");
  EXPECT_EQ(shown.cancelLabel, "common.dontShowAgain");
  EXPECT_TRUE(local->readString(QString::fromLatin1(BootDialogs::kUrgentDismissedKey)).isEmpty());

  // No window to show it in: not dismissed.
  ui.navigator = false;
  bootOnce();
  ui.navigator = true;
  EXPECT_EQ(noticesShown("Maintenance tonight"), 1);
  EXPECT_TRUE(local->readString(QString::fromLatin1(BootDialogs::kUrgentDismissedKey)).isEmpty());

  // Don't show again: stored, and not shown at the next start.
  ui.answerConfirm(false);
  bootOnce();
  EXPECT_EQ(noticesShown("Maintenance tonight"), 2);
  EXPECT_EQ(local->readString(QString::fromLatin1(BootDialogs::kUrgentDismissedKey)), key);
  bootOnce();
  EXPECT_EQ(noticesShown("Maintenance tonight"), 2);

  // A new notice replaces the remembered one.
  setUrgentNotice("New plans", "Yearly plans are here.");
  // The new texts give another key than the stored one, so the old dismissal doesn't hide this
  // notice.
  ui.answerConfirm(true);
  bootOnce();
  EXPECT_EQ(noticesShown("New plans"), 1);
}

TEST(BootDialogsKey, IsStableAndTellsNoticesApart) {
  EXPECT_EQ(BootDialogs::noticeKey("a", "b"), BootDialogs::noticeKey("a", "b"));
  EXPECT_NE(BootDialogs::noticeKey("a", "b"), BootDialogs::noticeKey("b", "a"));
  // Joined without a boundary, both pairs would read "ab". The key has to keep title and content
  // apart.
  EXPECT_NE(BootDialogs::noticeKey("ab", ""), BootDialogs::noticeKey("a", "b"));
  // Fixed across builds: the stored key of an older start must still match.
  EXPECT_EQ(BootDialogs::noticeKey("", ""), "2166136261_2166136261");
}

}  // namespace
}  // namespace vosk::test

namespace vosk::test {
namespace {

TEST(ShellBindingScope, TheHomeControllerLivesWithTheShellRoute) {
  auto& registry = ServiceRegistry::instance();
  AppLifecycle lifecycle;
  registry.putExternal<AppLifecycle>(&lifecycle);
  {
    // The inner block sets the lifetime: when it closes, the binding goes and must take the home
    // controller out of the registry.
    ShellBinding binding(registry);
    ASSERT_NE(binding.home(), nullptr);
    EXPECT_EQ(registry.find<HomeController>(), binding.home());
    // The page receives the binding itself under the name "binding", as a QObject pointer, so QML
    // works with the same object that owns the registration.
    EXPECT_EQ(binding.pageProperties().value("binding").value<QObject*>(), &binding);
  }
  EXPECT_EQ(registry.find<HomeController>(), nullptr);
  registry.remove<AppLifecycle>();
}

TEST(ShellBindingScope, AShellBuiltAheadStartsItsHomeControllerOnlyWhenShown) {
  auto& registry = ServiceRegistry::instance();
  AppLifecycle lifecycle;
  registry.putExternal<AppLifecycle>(&lifecycle);
  QStringList lines;
  // The capture writes into a local list by reference, so it has to be taken off before this test
  // returns.
  ServiceLog::setCapture([&](ServiceLog::Level, const QString& message, const QString&) { lines << message; });
  {
    // Signed out, the home controller's start-up only logs that it skipped the load.
    ShellBinding binding(registry);
    binding.buildingAhead();
    ASSERT_NE(binding.home(), nullptr);
    // Runs whatever is queued first. Without it the check below would pass even if a start were
    // already waiting in the event loop.
    pumpEvents();
    EXPECT_FALSE(lines.contains("home bootstrap skipped: logged out")) << "the page is not shown yet";
    binding.pageCreated(nullptr);
    pumpEvents();
    EXPECT_EQ(lines.count("home bootstrap skipped: logged out"), 1);
    // A second report of the same page must not start the controller again, so the count stays at
    // 1.
    binding.pageCreated(nullptr);
    pumpEvents();
    EXPECT_EQ(lines.count("home bootstrap skipped: logged out"), 1) << "once";
  }
  {
    // Dropped before it was shown: the controller goes without having started.
    ShellBinding binding(registry);
    binding.buildingAhead();
    ASSERT_NE(binding.home(), nullptr);
  }
  pumpEvents();
  // Still the one line from the first block: the second shell was destroyed unseen and added none,
  // not even from events that were left in the queue.
  EXPECT_EQ(lines.count("home bootstrap skipped: logged out"), 1);
  EXPECT_EQ(registry.find<HomeController>(), nullptr);
  ServiceLog::setCapture({});
  registry.remove<AppLifecycle>();
}

}  // namespace
}  // namespace vosk::test
