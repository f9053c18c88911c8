// The first start's pages in the application root, offscreen: paging by the next button and by
// dragging, the skip link and the start button, the page dots, the launch-at-login choice that
// leaving stores and applies, and renders of every page in both themes and two languages.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/shell/desktop/desktop_controller.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/i18n/app_translations.h"
#include "desktop_fakes.h"
#include "frame_scene_fixture.h"
#include "quiet_boot_steps.h"
#include "app/foundation/boot_orchestrator.h"
#include "app/shell/frame/route_binding.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Drives the onboarding page inside the real application root, with the system scheduler and the
// boot steps replaced by fakes. The fixture opens storage in a temporary directory, registers it
// and the desktop controller, then loads the frame and enters the route that the stored flags
// select. Tests click items found by object name and let the scene's time run on before they check
// anything. What leaving the page did is then read from the current route, the storage keys and
// the recorded scheduler calls.
const QByteArray kRootQml = R"QML(import QtQuick
import "../root"
AppRoot {})QML";

// Bound to the splash route, so that leaving onboarding reaches a boot screen whose orchestrator
// runs the quiet steps.
class QuietSplash final : public RouteBinding {
 public:
  QuietSteps steps;
  // Holds a pointer to `steps`, so it must stay declared after it: members are built in order and
  // destroyed in reverse.
  BootOrchestrator orchestrator{&steps};
  QVariantMap pageProperties() const override {
    // The method is const but the property needs a mutable QObject pointer, hence the cast.
    return {{QStringLiteral("orchestrator"), QVariant::fromValue<QObject*>(const_cast<BootOrchestrator*>(&orchestrator))}};
  }
};

// Declaration order matters: the controller is declared last and so destroyed first, while the
// storage, window and scheduler it was given still exist.
struct OnboardingFixture : FrameSceneFixture {
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  RecordingWindow window;
  ScriptedScheduler schtasks;
  std::unique_ptr<DesktopController> desktop;

  // Services and the splash binding are in place before the frame loads and the first route is
  // entered. With an empty storage that route is onboarding.
  void SetUp() override {
    storage = runTask(LocalStorage::open(dirs.support()));
    auto& registry = ServiceRegistry::instance();
    registry.putExternal<LocalStorage>(storage.get());
    desktop = std::make_unique<DesktopController>(storage.get(), window);
    desktop->setCommandRunner(&schtasks);
    desktop->setProgramPath(QStringLiteral("C:\\Program Files\\VoskVPN\\VoskVPN.exe"));
    desktop->setSchedulerPath(QStringLiteral("C:\\Windows\\System32\\schtasks.exe"));
    registry.putExternal<DesktopController>(desktop.get());
    AppRoutes::setBinding(AppRoutes::kSplash, [](const RouteMatch&) { return new QuietSplash; });
    loadFrame(kRootQml);
    host.replaceAll(AppRoutes::initialRoute(*storage));
    settle();
  }
  // The frame goes first, while the services its pages may use are still registered. The registry
  // entries are then removed before the fixture's own pointers free the objects.
  void TearDown() override {
    FrameSceneFixture::TearDown();
    AppRoutes::clearBindings();
    auto& registry = ServiceRegistry::instance();
    registry.remove<DesktopController>();
    registry.remove<LocalStorage>();
    scene.theme.setDark(false);
  }
  void settle(int ms = 500) {
    scene.advance(ms);
    pumpEvents();
    // Qt holds deferred deletions back from ordinary event processing, so they are sent
    // explicitly. Deleting one object can queue another, hence several passes.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QQuickItem* page() const {
    auto* stack = frame->property("stack").value<QQuickItem*>();
    return stack->property("currentItem").value<QQuickItem*>();
  }
  // Searches only the current page, so look an item up again after a route change instead of
  // keeping the pointer.
  QQuickItem* named(const char* name) const { return QmlScene::findByProperty(page(), "objectName", QString::fromLatin1(name)); }
  QQuickItem* pager() const { return named("pager"); }
  int current() const { return page()->property("currentPage").toInt(); }
  // Shown and taking taps (a button fading out is neither for long).
  bool shown(const char* name) const {
    QQuickItem* item = named(name);
    return item && item->isVisible() && item->opacity() > 0.99 && item->isEnabled();
  }
};

}  // namespace

TEST_F(OnboardingFixture, TheNextButtonPagesOnAndTheLastPageOffersTheStart) {
  ASSERT_EQ(host.currentRoute(), "/onboarding");
  EXPECT_EQ(current(), 0);
  EXPECT_TRUE(shown("skipLink"));
  EXPECT_TRUE(shown("nextButton"));
  EXPECT_FALSE(shown("startButton"));

  const double width = pager()->width();
  scene.click(named("nextButton"));
  scene.advance(176);
  const double halfway = pager()->property("contentX").toDouble();
  EXPECT_GT(halfway, width * 0.5);  // ease-out: well past half at half the time
  EXPECT_LT(halfway, width);
  settle(300);
  // 176 ms plus 300 ms outlasts the slide, so the position must be exactly one page width.
  EXPECT_DOUBLE_EQ(pager()->property("contentX").toDouble(), width);
  EXPECT_EQ(current(), 1);

  // Pressed while the pager stands between two pages: on to the page after the nearer one.
  pager()->setProperty("contentX", width * 1.6);
  scene.click(named("nextButton"));
  settle(500);
  // At 1.6 widths the nearer page is index 2, already the last of three, so the index stops at 2.
  EXPECT_EQ(current(), 2);
  EXPECT_FALSE(named("skipLink") && named("skipLink")->isVisible());
  EXPECT_TRUE(shown("startButton"));
  EXPECT_FALSE(shown("nextButton"));

  // Back by a drag of the pager: "Skip" and the next button return.
  pager()->setProperty("contentX", width);
  // The drag is imitated by writing the position; the page index follows from it, one width giving
  // index 1.
  settle(400);
  EXPECT_EQ(current(), 1);
  EXPECT_TRUE(shown("skipLink"));
  EXPECT_TRUE(shown("nextButton"));
}

TEST_F(OnboardingFixture, LeavingStoresTheFlagAndTheLaunchChoiceAndShowsTheBootScreen) {
  struct Case {
    const char* name;
    bool untick;
    bool fromLastPage;
  };
  for (const Case c : {Case{"skip, launch kept", false, false}, Case{"start, launch declined", true, true}}) {
    // Clearing both keys and the recorded calls gives each case a fresh first start, so the single
    // call awaited below belongs to this case.
    runTask(storage->remove(QString::fromLatin1(AppRoutes::kOnboardingDoneKey)));
    runTask(storage->remove(QString::fromLatin1(DesktopController::kLaunchAtStartupKey)));
    schtasks.calls.clear();
    host.replaceAll(QStringLiteral("/onboarding"));
    settle();
    ASSERT_EQ(host.currentRoute(), "/onboarding") << c.name;
    if (c.untick) scene.click(named("launchChoice"));
    if (c.fromLastPage) {
      scene.click(named("nextButton"));
      settle();
      scene.click(named("nextButton"));
      settle();
      scene.click(named("startButton"));
    } else {
      scene.click(named("skipLink"));
    }
    settle();
    pumpEvents();
    EXPECT_EQ(host.currentRoute(), "/splash") << c.name;
    EXPECT_TRUE(storage->readBool(QString::fromLatin1(AppRoutes::kOnboardingDoneKey))) << c.name;
    EXPECT_EQ(storage->readBool(QString::fromLatin1(DesktopController::kLaunchAtStartupKey), !c.untick), !c.untick) << c.name;
    // The choice is stored first, then handed to the scheduler.
    ASSERT_TRUE(detail::spinUntil([&] { return schtasks.calls.size() == 1; }, 5000)) << c.name;
    // An unticked choice must give /Delete, a kept one /Create.
    EXPECT_EQ(schtasks.calls[0].arguments.value(0), c.untick ? "/Delete" : "/Create") << c.name;
  }
}

// The parameter is the dark flag followed by the locale name.
class OnboardingLooks : public OnboardingFixture, public ::testing::WithParamInterface<std::tuple<bool, const char*>> {};

TEST_P(OnboardingLooks, EveryPageRenders) {
  const auto [dark, locale] = GetParam();
  scene.theme.setDark(dark);
  AppTranslations::instance().setLocale(QString::fromLatin1(locale));
  settle();
  for (int i = 0; i < 3; ++i) {
    // The pulse's middle, so the renders do not depend on when they were taken.
    page()->setProperty("pulse", 0.5);
    scene.advance(32);
    const QImage image = scene.render();
    // The area holds 768 x 400 = 307200 pixels; over 2000 must differ from the corner colour, so a
    // blank page fails.
    EXPECT_GT(pixelsDifferentFromCorner(image, QRect(0, 100, 768, 400)), 2000) << i;
    saveSnapshot(image, QStringLiteral("onboarding_page%1_%2_%3").arg(i + 1).arg(dark ? "dark" : "light").arg(locale));
    // Two clicks in three rounds leave the last page open for the small-window checks.
    if (i < 2) {
      scene.click(named("nextButton"));
      settle();
    }
  }
  // The smallest window the client allows still shows the whole last page.
  scene.window.resize(576, 448);
  // The frame gets the window's new size too, so the positions below are measured in a 576 x 448
  // layout.
  frame->setSize(QSizeF(576, 448));
  settle();
  const QImage small = scene.render();
  saveSnapshot(small, QStringLiteral("onboarding_page3_small_%1_%2").arg(dark ? "dark" : "light").arg(locale));
  QQuickItem* start = named("startButton");
  ASSERT_NE(start, nullptr);
  const QRectF area = start->mapRectToScene(QRectF(0, 0, start->width(), start->height()));
  EXPECT_LE(area.bottom(), 448);
  EXPECT_GE(area.left(), 0);
  QQuickItem* title = named("title2");
  ASSERT_NE(title, nullptr);
  EXPECT_GE(title->mapToScene(QPointF(0, 0)).y(), 28);
}

// Two themes times two languages give four runs.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, OnboardingLooks,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));
