// What runs while nothing is on screen: the `Showing.shown` judgement (item and window), and
// every shared component with a repeating animation stopping when hidden, inside a hidden page
// or a hidden window, and starting again when shown.
#include <QQuickItem>
#include <functional>
#include <gtest/gtest.h>

#include "app/shell/components/ambient_animation.h"
#include "app/shell/frame/clock_census.h"
#include "app/shell/tests/on_screen_clocks.h"
#include "qml_scene.h"

namespace vosk {
namespace {

using test::QmlScene;

std::string joined(const QStringList& clocks) { return clocks.join(QStringLiteral("\n")).toStdString(); }

class ShowingScene : public ::testing::Test {
 protected:
  QmlScene qml{QSize(400, 300)};
  QQuickItem* root = nullptr;

  void load(const QByteArray& body) {
    QByteArray doc = "import QtQuick\nimport Vosk.Shell\nimport \"qrc:/shell/qml/home\"\nItem {\n    Item {\n        objectName: \"page\"\n"
                     "        anchors.fill: parent\n" +
                     body + "\n    }\n}\n";
    root = qml.load(doc);
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(50);
  }
  QQuickItem* page() { return root->childItems().value(0); }
  QStringList clocks() { return ClockCensus::running(qml.window.contentItem()); }
};

TEST_F(ShowingScene, ShownFollowsTheItemItsPageAndTheWindow) {
  ASSERT_NO_FATAL_FAILURE(load(R"QML(
        Rectangle {
            id: dot
            objectName: "dot"
            width: 10; height: 10
            property real t: 0
            readonly property bool shownNow: Showing.shown
            NumberAnimation on t { from: 0; to: 1; duration: 1000; loops: Animation.Infinite; running: Showing.shown }
        })QML"));
  QQuickItem* dot = page()->childItems().value(0);
  ASSERT_NE(dot, nullptr);
  auto running = [&] { return !clocks().isEmpty(); };
  auto shown = [&] { return dot->property("shownNow").toBool(); };
  EXPECT_TRUE(shown());
  EXPECT_TRUE(running());

  struct Step {
    const char* what;
    std::function<void()> apply;
    bool shown;
  };
  const Step steps[] = {
      {"the item hidden", [&] { dot->setVisible(false); }, false},
      {"the item shown", [&] { dot->setVisible(true); }, true},
      {"its page hidden", [&] { page()->setVisible(false); }, false},
      {"its page shown", [&] { page()->setVisible(true); }, true},
      {"the window hidden (to the tray)", [&] { qml.window.hide(); }, false},
      {"the window shown", [&] { qml.window.show(); }, true},
      {"the window minimised", [&] { qml.window.showMinimized(); }, false},
      {"the window restored", [&] { qml.window.showNormal(); }, true},
  };
  for (const Step& step : steps) {
    step.apply();
    qml.advance(50);
    EXPECT_EQ(shown(), step.shown) << step.what;
    EXPECT_EQ(running(), step.shown) << step.what << "\n" << joined(clocks());
  }
}

// Each shared component in the state in which it animates.
struct Animated {
  const char* name;
  const char* qml;
};
const Animated kAnimated[] = {
    {"LoadingSpinner", "LoadingSpinner {}"},
    {"PrimaryButton busy", "PrimaryButton { label: \"Go\"; busy: true; width: 200 }"},
    {"SecondaryButton busy", "SecondaryButton { label: \"Go\"; busy: true; width: 200 }"},
    {"GlowEffect", "GlowEffect {}"},
    {"TopProgressBar", "TopProgressBar { width: 300; active: true }"},
    {"WorldMap", "WorldMap { width: 300; height: 160 }"},
    {"LatencyChip", "LatencyChip { latency: 86; tone: \"green\" }"},
};

TEST_F(ShowingScene, SharedAnimationsRunOnlyWhileTheirItemIsOnScreen) {
  for (const Animated& a : kAnimated) {
    SCOPED_TRACE(a.name);
    ASSERT_NO_FATAL_FAILURE(load(a.qml));
    test::expectClocksOnlyOnScreen(qml, page());
  }
}

// The decorations' shared beat: values follow their shape from the moment they start, and every
// running animation moves on the same beat (one frame for all of them), none after it stops.
TEST(AmbientAnimation, ValuesFollowTheirShapeOnTheSharedBeat) {
  AmbientAnimation::setManualBeat(true);
  AmbientAnimation forward, alternate, stopped;
  forward.setDuration(1000);
  alternate.setDuration(1000);
  alternate.setAlternate(true);
  stopped.setDuration(1000);
  forward.setRunning(true);
  AmbientAnimation::advanceBeat(100);  // the second one starts a beat later
  alternate.setRunning(true);
  stopped.setRunning(true);
  int changes = 0;
  QObject::connect(&forward, &AmbientAnimation::valueChanged, [&] { ++changes; });
  QObject::connect(&alternate, &AmbientAnimation::valueChanged, [&] { ++changes; });
  stopped.setRunning(false);
  struct Step {
    int advance;  // ms
    double forward, alternate;
  };
  const Step steps[] = {{150, 0.25, 0.15}, {1100, 0.35, 0.75}, {400, 0.75, 0.35}, {600, 0.35, 0.25}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.advance);
    changes = 0;
    AmbientAnimation::advanceBeat(step.advance);
    EXPECT_NEAR(forward.value(), step.forward, 1e-9);
    EXPECT_NEAR(alternate.value(), step.alternate, 1e-9);
    EXPECT_EQ(changes, 2) << "both on the one beat";
    EXPECT_EQ(stopped.value(), 0.0);
  }
  forward.setRunning(false);
  forward.setRunning(true);
  EXPECT_EQ(forward.value(), 0.0) << "a restart begins at 0";
}

// A quick decoration (the bell's swing) moves on the half beat while it runs; the slow ones keep
// the whole beat, so they change together on every second tick of its timer.
TEST(AmbientAnimation, AFineOneHalvesTheBeatWhileItRuns) {
  AmbientAnimation::setManualBeat(false);
  AmbientAnimation slow, swing;
  swing.setFine(true);
  slow.setRunning(true);
  EXPECT_EQ(AmbientAnimation::beatInterval(), AmbientAnimation::kBeatMs);
  swing.setRunning(true);
  EXPECT_EQ(AmbientAnimation::beatInterval(), AmbientAnimation::kFineBeatMs);
  swing.setFine(false);
  EXPECT_EQ(AmbientAnimation::beatInterval(), AmbientAnimation::kBeatMs);
  swing.setFine(true);
  swing.setRunning(false);
  EXPECT_EQ(AmbientAnimation::beatInterval(), AmbientAnimation::kBeatMs) << "back to the whole beat";
  slow.setRunning(false);
}

// A second value on another curve from the same time (a live dot's ring grows on an ease-out
// while its core follows the linear time); set from QML as an animation's `easing` is.
TEST(AmbientAnimation, TheEasedValueFollowsItsCurve) {
  AmbientAnimation::setManualBeat(true);
  QmlScene qml{QSize(100, 100)};
  QQuickItem* root = qml.load("import QtQuick\nimport Vosk.Shell\nItem {\n"
                              "  property QtObject clock: AmbientAnimation { duration: 1000; running: true\n"
                              "                                              easing.type: Easing.OutCubic }\n}\n");
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  auto* clock = root->property("clock").value<QObject*>();
  ASSERT_NE(clock, nullptr);
  const QEasingCurve outCubic(QEasingCurve::OutCubic);
  for (const int advance : {250, 250, 400}) {
    AmbientAnimation::advanceBeat(advance);
    const double value = clock->property("value").toDouble();
    SCOPED_TRACE(value);
    EXPECT_NEAR(clock->property("eased").toDouble(), outCubic.valueForProgress(value), 1e-9);
    EXPECT_GT(clock->property("eased").toDouble(), value) << "an ease-out runs ahead of the time";
  }
  AmbientAnimation::setManualBeat(false);
}

}  // namespace
}  // namespace vosk
