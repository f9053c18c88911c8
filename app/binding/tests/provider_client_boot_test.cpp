// The whole client booting against the local provider: from the first frame through discovery,
// handshake and device registration to the sign-in route.
#include "app/binding/tests/client_run_fixture.h"

#include "app/foundation/boot_orchestrator.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/session_controller.h"
#include "app/service/discovery/endpoint_config.h"
#include "app/service/discovery/endpoint_resolver.h"

#include "app/shell/frame/shell_qml.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <optional>

namespace vosk::test {
namespace {

using ClientBootTest = ClientRunFixture;

TEST_F(ClientBootTest, FreshInstallGoesFromTheOnboardingThroughDiscoveryToSignIn) {
  launch();
  ASSERT_TRUE(until([&] { return route() == "/onboarding"; })) << route().toStdString();
  // Nothing but the boot screen's needs ran before the first frame: no service is bound yet.
  EXPECT_EQ(ServiceRegistry::instance().find<SessionController>(), nullptr);
  EXPECT_EQ(server.countRequests("/api/v1/app/handshake/init"), 0);

  AppRoutes::finishOnboarding();
  // The first start asks for the legal consent on the boot screen.
  ASSERT_TRUE(answerDialog(true)) << route().toStdString();
  EXPECT_EQ(route(), "/splash");
  ASSERT_TRUE(until([&] { return route() == "/login"; }))
      << route().toStdString() << " "
      << (ServiceRegistry::instance().find<BootOrchestrator>()
              ? ServiceRegistry::instance().find<BootOrchestrator>()->errorSummary().toStdString()
              : std::string("no boot"));

  // The endpoint came from discovery, the device is registered, the flag is stored.
  auto* endpoints = ServiceRegistry::instance().find<EndpointConfig>();
  ASSERT_NE(endpoints, nullptr);
  ASSERT_NE(endpoints->resolver(), nullptr);
  EXPECT_TRUE(endpoints->resolver()->verified());
  EXPECT_EQ(server.devices().size(), 1);
  EXPECT_GE(server.countRequests("/api/v1/app/handshake/init"), 1);
  EXPECT_TRUE(ServiceRegistry::instance().find<LocalStorage>()->readBool(AppRoutes::kOnboardingDoneKey));
  // The boot screen left the stack and its controller with it.
  EXPECT_TRUE(until([] { return ServiceRegistry::instance().find<BootOrchestrator>() == nullptr; }, 5'000));
}

TEST_F(ClientBootTest, TheBootStartsAheadOfThePagesFirstFrameWork) {
  bootToSignIn();
  relaunch();
  // The boot's first step comes before the frame's and the page's own work after the first
  // frame (the title bar, the step's text): that work then runs while the boot waits.
  std::optional<bool> frameWorkDone;
  ASSERT_TRUE(until([&] { return ServiceRegistry::instance().find<BootOrchestrator>() != nullptr; }, 5'000));
  auto* boot = ServiceRegistry::instance().find<BootOrchestrator>();
  QObject::connect(boot, &BootOrchestrator::statusChanged, boot, [&] {
    if (!frameWorkDone) frameWorkDone = host->rootItem()->property("firstFrameShown").toBool();
  });
  ASSERT_TRUE(until([&] { return route() == "/login"; })) << route().toStdString();
  ASSERT_TRUE(frameWorkDone.has_value());
  EXPECT_FALSE(*frameWorkDone);
  EXPECT_TRUE(host->rootItem()->property("firstFrameShown").toBool());
}

// The icon font goes in before the boot screen's texts are laid out: a font added later makes
// the window lay out every text again with every font loaded anew, in the middle of the boot.
TEST_F(ClientBootTest, TheBootScreensTextsAreLaidOutOnlyOnce) {
  {
    auto local = runTask(LocalStorage::open(dirs.support()));
    runTask(local->write(QString::fromLatin1(AppRoutes::kOnboardingDoneKey), true));
    runTask(local->write(QStringLiteral("legal.consent_accepted"), true));
  }
  int fontChangesWithText = 0;
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [&] {
    if (window && shownText()) ++fontChangesWithText;
  });
  launch();
  ASSERT_TRUE(until([&] { return route() == "/splash"; })) << route().toStdString();
  ASSERT_TRUE(until([&] { return route() == "/login"; })) << route().toStdString();
  EXPECT_EQ(fontChangesWithText, 0);
  // The icons still come from the bundled font.
  const QString family = ShellQml::loadFonts();
  EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
  QQuickItem* icon = shownItem([&](QQuickItem* item) {
    return item->inherits("QQuickText") && item->property("font").value<QFont>().family() == family;
  });
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(QFontInfo(icon->property("font").value<QFont>()).family(), family);
}

TEST_F(ClientBootTest, AFinishedOnboardingStartsOnTheBootScreen) {
  launch();
  ASSERT_TRUE(until([&] { return route() == "/onboarding"; }));
  AppRoutes::finishOnboarding();
  ASSERT_TRUE(answerDialog(true));
  ASSERT_TRUE(until([&] { return route() == "/login"; }));
  const int registrations = server.countRequests("/api/v1/app/device/register");

  // A second start over the same folders: the boot screen first, then sign-in, same device.
  relaunch();
  ASSERT_TRUE(until([&] { return route() == "/splash" || route() == "/login"; }));
  // Consent is asked only once.
  ASSERT_TRUE(until([&] { return host->uiHost().openPopups() > 0 || route() == "/login"; }));
  EXPECT_EQ(route(), "/login");
  EXPECT_EQ(server.countRequests("/api/v1/app/device/register"), registrations);
  EXPECT_EQ(server.devices().size(), 1);
}

}  // namespace
}  // namespace vosk::test
