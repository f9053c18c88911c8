// The boot screen in its states, rendered offscreen in light and dark, Chinese and English.
#include <gtest/gtest.h>

#include <QQmlContext>

#include "app/foundation/boot_orchestrator.h"
#include "app/foundation/boot_steps.h"
#include "app/foundation/timeout_exception.h"
#include "app/shell/i18n/app_translations.h"
#include "qml_scene.h"
#include "quiet_boot_steps.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// One row of the table: how to bring the boot into a state and what the page must then show.
struct State {
  const char* name;
  // Called after the page is loaded, so the page has to follow the change rather than find it
  // already made.
  std::function<void(BootOrchestrator&, QuietSteps&)> enter;
  bool failed;
  bool reset;
};

// `bootUnderTest` is a context property, which each pass of the test sets before it loads this
// text.
const QByteArray kPage = R"QML(import QtQuick
import Vosk.Shell
import "../boot"
Item { SplashPage { anchors.fill: parent; orchestrator: bootUnderTest } })QML";

}  // namespace

// The parameters are the dark theme flag and the locale.
class SplashPageStates : public ::testing::TestWithParam<std::tuple<bool, const char*>> {};

// Walks one theme and locale through all the states, checking which parts are visible, then the
// texts, then the background colour.
TEST_P(SplashPageStates, ShowTheStepOrTheFailureWithItsActions) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(locale);
  FakeClock clock;
  // The fake clock and UI host are in place before any orchestrator is created, and outlive all of
  // them.
  FakeClock::Scope clockScope(clock);
  FakeUiHost ui;
  FakeUiHost::Scope uiScope(ui);

  // "loading" does nothing on entry, so the page shows an orchestrator that has not been run. The
  // two failures differ in the exception alone: a timeout gives no reset button, a logic_error
  // does.
  const State states[] = {
      {"loading", [](BootOrchestrator&, QuietSteps&) {}, false, false},
      {"waiting_network", [](BootOrchestrator& b, QuietSteps&) { b.setStatus(QStringLiteral("boot.waitingNetwork")); }, false, false},
      {"failed_network",
       [](BootOrchestrator& b, QuietSteps& s) {
         s.connectFailure = std::make_exception_ptr(TimeoutException(QStringLiteral("hello"), 3000));
         runTask(b.run());
       },
       true, false},
      {"failed_with_reset",
       [](BootOrchestrator& b, QuietSteps& s) {
         s.connectFailure = std::make_exception_ptr(std::logic_error("identity record is damaged"));
         runTask(b.run());
         // Puts the button into its copied form, which the label check below looks for.
         b.copyErrorDetails();
       },
       true, true},
  };
  // Every state gets fresh objects, so no failure carries over. The scene is declared last and so
  // destroyed first, while the orchestrator its page is bound to still exists.
  for (const State& state : states) {
    QuietSteps steps;
    BootOrchestrator boot(&steps);
    QmlScene qml(QSize(768, 720));
    qml.theme.setDark(dark);
    qml.engine.rootContext()->setContextProperty(QStringLiteral("bootUnderTest"), &boot);
    QQuickItem* root = qml.load(kPage);
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    // The step's text comes with the frame after the first one.
    root->findChild<QQuickItem*>(QStringLiteral("splashPage"))->setProperty("firstFrameShown", true);
    state.enter(boot, steps);
    qml.advance(600);

    // An item that does not exist counts as not visible, so the checks hold whether the page hides
    // a part or does not build it.
    auto visibleNamed = [&](const char* name) {
      auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
      return item && item->isVisible();
    };
    EXPECT_EQ(visibleNamed("failure"), state.failed) << state.name;
    EXPECT_EQ(visibleNamed("progress"), !state.failed) << state.name;
    EXPECT_EQ(visibleNamed("resetButton"), state.reset) << state.name;
    // The status is a translation key, so it is looked up in the tested locale before it is
    // searched for on the page.
    const QString statusText = AppTranslations::lookup(locale, boot.status());
    EXPECT_NE(QmlScene::findByProperty(root, "text", statusText), nullptr) << state.name;
    if (state.reset) {
      // Copied shows in the button; the short summary (not the longer copy text) is shown.
      EXPECT_NE(QmlScene::findByProperty(root, "label", AppTranslations::lookup(locale, "boot.copied")), nullptr);
      EXPECT_NE(QmlScene::findByProperty(root, "text", QStringLiteral("boot.preparingDevice\nlogic_error")), nullptr);
    }
    const QImage image = qml.render();
    // A pixel close to the corner lies on the plain background and shows whether the theme was
    // applied.
    EXPECT_EQ(QColor(image.pixel(2, 2)).rgb(), QColor(dark ? "#07080B" : "#FBF7F2").rgb());
    // State, theme and locale are all in the name, as in splash_failed_network_dark_en_US, so no
    // run overwrites another's image.
    saveSnapshot(image, QStringLiteral("splash_%1_%2_%3").arg(state.name, dark ? "dark" : "light", locale));
  }
  // The translations are shared by the whole process, so the locale is put back for the tests that
  // follow.
  AppTranslations::instance().setLocale("zh_CN");
}

// Two themes by two locales make four runs, and four states in each make sixteen images.
INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, SplashPageStates,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));
