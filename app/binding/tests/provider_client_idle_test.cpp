// The running client left on a tab: once a tab's page has settled, nothing on it keeps the window
// drawing at the display rate. A decoration that repeats for as long as the page is shown (the
// connect button's breathing, a live dot, the reply pill) advances on the shared slow beat; every
// other animation ends. The demo account has an unseen ticket reply and unread notices, so the
// tabs show their pulsing decorations.
#include "app/binding/tests/client_run_fixture.h"

#include <QQuickItem>
#include <QQuickWindow>

#include "app/shell/components/ambient_animation.h"
#include "app/shell/frame/clock_census.h"
#include "app/shell/home/home_controller.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/theme/app_palette.h"
#include "app/shell/tests/on_screen_clocks.h"
#include "app/shell/tour/intro_tour.h"

namespace vosk::test {
namespace {

class ClientIdleTest : public ClientRunFixture {
 protected:
  void SetUp() override {
    ClientRunFixture::SetUp();
    // Qt's animations and the shared beat move only when the test steps them.
    animationDriver();
    AmbientAnimation::setManualBeat(true);
  }
  void TearDown() override {
    AmbientAnimation::setManualBeat(false);
    ClientRunFixture::TearDown();
  }

  void step(int ms) {
    for (int done = 0; done < ms; done += 16) {
      animationDriver().step(16);
      AmbientAnimation::advanceBeat(16);
      QCoreApplication::processEvents();
      // Outside an event loop, a page that left the stack waits here for its deletion.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  QStringList clocks() const { return ClockCensus::running(window->contentItem()); }

  // The first sign-in's home tab: the feature tour comes over it and brings its own tabs along;
  // the user goes through it, then the unread notices' popup follows it.
  void startPastTheTour() {
    ASSERT_NO_FATAL_FAILURE(startRemembered());
    auto& registry = ServiceRegistry::instance();
    ASSERT_TRUE(until([&] { return registry.find<ShellTabController>() != nullptr; }));
    auto* tour = registry.find<IntroTour>();
    ASSERT_NE(tour, nullptr);
    ASSERT_TRUE(until([&] { return tour->visible(); }));
    tour->finish();
    ASSERT_TRUE(until([&] {
      step(50);
      return registry.find<HomeController>() && registry.find<HomeController>()->popupShown();
    }));
  }
};

// Clocks that tick at the display rate: everything but the shared beat and plain timers.
QStringList displayRate(const QStringList& clocks) {
  QStringList out;
  for (const QString& clock : clocks)
    if (!clock.startsWith(QLatin1String("vosk::AmbientAnimation ")) && !clock.startsWith(QLatin1String("Timer ")) &&
        !clock.startsWith(QLatin1String("QTimer ")))
      out << clock;
  return out;
}

TEST_F(ClientIdleTest, ASettledTabDrawsNothingAtTheDisplayRate) {
  ASSERT_NO_FATAL_FAILURE(startPastTheTour());
  auto* tabs = ServiceRegistry::instance().find<ShellTabController>();
  ASSERT_NE(tabs, nullptr);

  struct Tab {
    int index;
    const char* name;
    bool decorated;  // shows a decoration that repeats while it is on screen
  };
  const Tab kTabs[] = {{0, "home", true}, {1, "nodes", false}, {2, "plans", false}, {3, "profile", true}};
  for (const Tab& tab : kTabs) {
    SCOPED_TRACE(tab.name);
    tabs->changeTab(tab.index);
    // Settled: no request on its way (a late reply re-lays the page out, and its cards animate
    // to their new heights), the entrance and fades ended, and no one-shot step still to come
    // (the plans tab reveals the current plan and pulses it once, after real-time delays the
    // fake steps can outrun); and so for a few steps in a row, since one reply can lead to the next.
    QStringList running;
    int quietSteps = 0;
    const bool settled = until([&] {
      step(50);
      running = clocks();
      const bool stepPending = std::any_of(running.begin(), running.end(),
                                           [](const QString& clock) { return clock.contains(QLatin1String(" ms once ")); });
      const bool quiet = tabs->index() == tab.index && HttpClient::inFlight() == 0 && displayRate(running).isEmpty() &&
                         !stepPending && (!tab.decorated || !running.isEmpty());
      quietSteps = quiet ? quietSteps + 1 : 0;
      return quietSteps >= 4;
    }, 10'000);
    EXPECT_TRUE(settled) << joinedClocks(running);
    // Then, over a few seconds (every slow cycle on the page comes round), only what repeats
    // for as long as the page is shown keeps going, on the shared beat.
    QStringList atDisplayRate;
    for (int t = 0; t < 4500 && atDisplayRate.isEmpty(); t += 50) {
      step(50);
      atDisplayRate = displayRate(clocks());
    }
    EXPECT_EQ(joinedClocks(atDisplayRate), "");
    if (tab.decorated) EXPECT_FALSE(clocks().isEmpty()) << "the page's decoration stopped";
  }

  // Hidden to the tray, nothing runs at all.
  window->hide();
  step(100);
  EXPECT_EQ(joinedClocks(clocks()), "");
}

// Painted layers of one colour that cover most of the window: with OpenGL on a software
// rasteriser each costs a full window of fragments on every frame a decoration draws.
QStringList fullWindowLayers(QQuickWindow& window) {
  QStringList found;
  const double area = double(window.width()) * window.height();
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    const QVariant color = item->property("color");
    const QRectF box = item->mapRectToScene(item->boundingRect()) & QRectF(0, 0, window.width(), window.height());
    if (color.canConvert<QColor>() && color.value<QColor>().alpha() > 0 && box.width() * box.height() >= 0.5 * area)
      found << QString::fromUtf8(item->metaObject()->className()) + ' ' + color.value<QColor>().name();
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(window.contentItem());
  return found;
}

// The home tab's background is the window's own clear colour, drawn once; the shell paints its
// background only while it slides over another page, where the page below must not show through.
TEST_F(ClientIdleTest, ASettledTabPaintsNoBackgroundLayerOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(startPastTheTour());
  host->uiHost().closeTopPopup();  // the unread notices' popup
  step(1000);
  QQuickItem* shell = shownItem([](QQuickItem* i) { return QByteArray(i->metaObject()->className()).startsWith("ShellPage"); });
  ASSERT_NE(shell, nullptr);
  AppPalette* palette = AppPalette::of(shell);
  ASSERT_NE(palette, nullptr);
  const QColor background = palette->background();

  EXPECT_EQ(window->color(), background);
  EXPECT_EQ(joinedClocks(fullWindowLayers(*window)), "");
  // What the user sees there is still the palette's background: beside the cards, under the rail.
  const QImage shown = window->grabWindow();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(QColor(shown.pixel(shown.width() - 4, shown.height() / 2)).rgb(), background.rgb());
  EXPECT_EQ(QColor(shown.pixel(40, 60)).rgb(), background.rgb());

  // A page pushed over the shell slides in; the shell moves aside under it and, back on top
  // after the pop, slides in over the leaving page: painted while it moves, not once settled.
  AppRoutes::push(QStringLiteral("/notifications"));
  step(16);
  step(16);
  AppRoutes::pop();
  bool paintedWhileMoving = false;
  for (int t = 0; t < 1000 && !paintedWhileMoving; t += 16) {
    step(16);
    paintedWhileMoving = shell->x() != 0 && shell->property("color").value<QColor>().alpha() == 255;
  }
  EXPECT_TRUE(paintedWhileMoving);
  step(1000);
  EXPECT_EQ(shell->x(), 0);
  EXPECT_EQ(joinedClocks(fullWindowLayers(*window)), "");

  // The other tabs' pages sit on the same cleared window: none paints a background of its own.
  auto* tabs = ServiceRegistry::instance().find<ShellTabController>();
  ASSERT_NE(tabs, nullptr);
  for (int tab : {1, 2, 3}) {
    SCOPED_TRACE(tab);
    tabs->changeTab(tab);
    step(1000);
    EXPECT_EQ(joinedClocks(fullWindowLayers(*window)), "");
    const QImage page = window->grabWindow();
    EXPECT_EQ(QColor(page.pixel(page.width() - 2, page.height() - 2)).rgb(), background.rgb());
  }

  // Closing the window leaves the pages without one while the theme goes: no binding complains.
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    warnings << m;
  });
  delete host;
  host = nullptr;
  window.reset();
  engine.reset();
  pumpEvents();
  qInstallMessageHandler(previous);
  EXPECT_EQ(warnings.filter(QStringLiteral("Unable to assign")).join(u'\n').toStdString(), "");
}

// The first start's pages pulse their pictures for as long as they are shown: on the shared beat.
TEST_F(ClientIdleTest, TheOnboardingPulsesOnTheSharedBeat) {
  launch();
  ASSERT_TRUE(until([&] { return route() == "/onboarding"; })) << route().toStdString();
  QStringList running;
  EXPECT_TRUE(until([&] {
    step(50);
    running = clocks();
    return displayRate(running).isEmpty() && !running.isEmpty();
  }, 10'000)) << joinedClocks(running);
  QStringList atDisplayRate;
  for (int t = 0; t < 3000 && atDisplayRate.isEmpty(); t += 50) {
    step(50);
    atDisplayRate = displayRate(clocks());
  }
  EXPECT_EQ(joinedClocks(atDisplayRate), "");
  // The map's flow belongs to the second page, built beside the first: it waits until it is in view.
  EXPECT_FALSE(clocks().join(u'\n').contains(QLatin1String("OnboardingWorldMap"))) << joinedClocks(clocks());
  QQuickItem* page = shownItem([](QQuickItem* i) { return i->objectName() == QLatin1String("onboardingPage"); });
  ASSERT_NE(page, nullptr);
  QMetaObject::invokeMethod(page, "next");
  EXPECT_TRUE(until([&] {
    step(50);
    return clocks().join(u'\n').contains(QLatin1String("OnboardingWorldMap"));
  })) << joinedClocks(clocks());
}

}  // namespace
}  // namespace vosk::test
