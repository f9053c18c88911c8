// The whole client's desktop shell: what the binding registers for it, the window's close and the
// title bar's close hiding it to the tray (its content, and with it every animation, stopping), a
// start with --minimized, the profile's launch-at-startup row through the command runner, and the
// feature tour at the first sign-in with the unread-notice popup's turn at its end.
#include "app/binding/tests/client_run_fixture.h"

#include <QJSValue>
#include <QQuickItem>

#include "app/foundation/app_quit.h"
#include "app/foundation/desktop_shell.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/tests/store_test_helpers.h"
#include "app/service/data/notice_service.h"
#include "app/shell/desktop/desktop_controller.h"
#include "app/shell/desktop/platform_tray_service.h"
#include "app/shell/home/home_controller.h"
#include "app/shell/home/periodic_app_controller.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/tour/intro_tour.h"
#include "app/shell/tests/platform_tray_fakes.h"
#include "app/shell/update/upgrade_controller.h"
#include "app/vpn/command_runner.h"

namespace vosk::test {
namespace {

QQuickItem* visibleNamed(QQuickItem* item, const QString& name) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = visibleNamed(child, name)) return found;
  return nullptr;
}

class ClientDesktopTest : public ClientRunFixture {
 protected:
  DesktopController* desktop() { return ServiceRegistry::instance().find<DesktopController>(); }
};

TEST_F(ClientDesktopTest, TheWindowClosesToTheTrayAndItsContentStops) {
  ASSERT_NO_FATAL_FAILURE(bootToSignIn());
  auto& registry = ServiceRegistry::instance();
  ASSERT_NE(desktop(), nullptr);
  EXPECT_EQ(registry.find<DesktopShell>(), desktop());
  EXPECT_EQ(registry.find<AppQuit>(), desktop());
  EXPECT_NE(registry.find<UpgradeController>(), nullptr);
  EXPECT_NE(registry.find<PeriodicAppController>(), nullptr);
  EXPECT_NE(registry.find<IntroTour>(), nullptr);
  ASSERT_TRUE(until([&] { return desktop()->initialised(); }));
  ASSERT_TRUE(window->isVisible());
  // The window's own close (the system's button, Alt+F4): hidden, not ended.
  window->close();
  ASSERT_TRUE(until([&] { return !window->isVisible(); }));
  EXPECT_FALSE(window->contentItem()->isVisible());
  EXPECT_FALSE(desktop()->windowVisible());
  EXPECT_EQ(route(), "/login");

  // Back from the tray, and closed again by the title bar's own button.
  runTask(desktop()->showWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->contentItem()->isVisible());
  QQuickItem* close = nullptr;
  ASSERT_TRUE(until([&] { return (close = visibleNamed(window->contentItem(), QStringLiteral("closeButton"))) != nullptr; }));
  // What its click runs.
  QJSValue action = close->property("action").value<QJSValue>();
  ASSERT_TRUE(action.isCallable());
  action.call();
  ASSERT_TRUE(until([&] { return !window->isVisible(); }));
  EXPECT_FALSE(desktop()->windowVisible());
}

TEST_F(ClientDesktopTest, AMinimizedStartStaysHidden) {
  arguments = {QStringLiteral("VoskVPN"), QStringLiteral("--minimized")};
  launch();
  ASSERT_TRUE(until([&] { return desktop() && desktop()->initialised() && route() == "/onboarding"; }));
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->contentItem()->isVisible());
  EXPECT_FALSE(desktop()->windowVisible());
  runTask(desktop()->showWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->contentItem()->isVisible());
}

TEST_F(ClientDesktopTest, TheProfileRowSetsTheLogOnTaskAndTheTourEndsWithThePopupsTurn) {
  ASSERT_NO_FATAL_FAILURE(startRemembered());
  auto& registry = ServiceRegistry::instance();
  auto* tour = registry.find<IntroTour>();
  ASSERT_NE(tour, nullptr);
  // The first time the shell shows, the tour comes over it.
  ASSERT_TRUE(until([&] { return tour->visible(); }));
  EXPECT_EQ(tour->titleKey(), "intro.activity.title");
  ASSERT_TRUE(until([&] { return registry.find<HomeController>() != nullptr; }));
  EXPECT_FALSE(registry.find<HomeController>()->popupShown());
  tour->finish();
  ASSERT_TRUE(until([&] { return registry.find<LocalStorage>()->readBool(QString::fromLatin1(IntroTour::kDoneKey)); }));
  auto* notices = registry.find<NoticeService>();
  ASSERT_TRUE(until([&] { return !notices->unreadNotices().isEmpty(); }));
  ASSERT_TRUE(until([&] { return registry.find<HomeController>()->popupShown(); }));

  // The profile tab's launch-at-startup row, through the platform's command runner.
  registry.find<ShellTabController>()->changeTab(ShellTabController::kProfile);
  QQuickItem* row = nullptr;
  ASSERT_TRUE(until([&] { return (row = visibleNamed(window->contentItem(), QStringLiteral("launchAtStartupRow"))) != nullptr; }));
  auto& commands = static_cast<RecordingCommandRunner&>(CommandRunner::platform());
  commands.calls.clear();
  // What a tap on the row runs.
  QJSValue action = row->property("action").value<QJSValue>();
  ASSERT_TRUE(action.isCallable());
  action.call({QJSValue(true)});
  ASSERT_TRUE(until([&] { return !commands.calls.isEmpty(); }));
  EXPECT_TRUE(desktop()->launchAtStartup());
  EXPECT_EQ(commands.calls.last().arguments.value(0), "/Create");
  EXPECT_TRUE(commands.calls.last().program.endsWith("schtasks.exe"));
}

// The running client's tray comes from the platform: where the platform has one (a stand-in
// platform here), it shows the state's icon, the tooltip and the menu, and its click brings the
// window back; where it has none, the client says so in its log and goes on.
TEST_F(ClientDesktopTest, TheTrayIsThePlatformsWhereItHasOne) {
  for (const bool platformTray : {true, false}) {
    SCOPED_TRACE(platformTray ? "with a tray" : "without one");
    QPointer<FakePlatformTrayIcon> icon;
    struct Platform {
      PlatformTrayService::IconFactory previous;
      ~Platform() { PlatformTrayService::setDefaultFactory(std::move(previous)); }
    } platform{PlatformTrayService::setDefaultFactory([&]() -> QPlatformSystemTrayIcon* {
      if (!platformTray) return nullptr;
      auto* made = new FakePlatformTrayIcon;
      icon = made;
      return made;
    })};
    if (platformTray) launch();
    else relaunch();  // the next run of the program, on a machine without a tray
    ASSERT_TRUE(until([&] { return desktop() && desktop()->initialised() && route() == "/onboarding"; }));
    clock.advance(DesktopController::kTrayRefreshMs);
    pumpEvents();
    const QStringList log = dailyLogLines();
    const bool failed = std::any_of(log.begin(), log.end(),
                                    [](const QString& l) { return l.startsWith(QStringLiteral("[W] tray install failed | ")); });
    if (platformTray) {
      ASSERT_FALSE(icon.isNull());
      EXPECT_FALSE(failed) << log.join('\n').toStdString();
      EXPECT_EQ(icon->inits, 1);
      ASSERT_FALSE(icon->icons.isEmpty());
      EXPECT_FALSE(icon->icons.last().isNull());
      EXPECT_TRUE(icon->tooltip.startsWith(QStringLiteral("VoskVPN"))) << icon->tooltip.toStdString();
      ASSERT_NE(icon->shownMenu(), nullptr);
      EXPECT_GE(icon->shownMenu()->items.size(), 3) << icon->shownMenu()->texts().join('|').toStdString();
      // Closed to the tray, and back by the icon's click.
      window->close();
      ASSERT_TRUE(until([&] { return !window->isVisible(); }));
      emit icon->activated(QPlatformSystemTrayIcon::Trigger);
      EXPECT_TRUE(until([&] { return window->isVisible(); }));
    } else {
      EXPECT_TRUE(failed) << log.join('\n').toStdString();
      EXPECT_TRUE(desktop()->initialised());
    }
  }
}

}  // namespace
}  // namespace vosk::test
