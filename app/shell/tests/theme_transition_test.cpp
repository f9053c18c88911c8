// A theme switch blends the palette over 200 ms on Qt's animation timer, stepped here by the
// manual animation driver: no real time passes. The follower switches on the theme mode and,
// in the system mode, on the system's colours.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>

#include "app/shell/theme/app_theme.h"
#include "app/shell/theme/app_theme_follower.h"
#include "qml_scene.h"
#include "test_support/fake_clock.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Lets queued animation starts happen (Qt starts animations over two queued steps), then
// moves the animation clock by exactly `ms`.
void step(int ms) {
  pumpEvents();
  animationDriver().step(ms);
  pumpEvents();
}

const AppPalette::Colors kLight = AppPalette::lightColors();
const AppPalette::Colors kDark = AppPalette::darkColors();

// The manual driver must be in place before the first blend starts: a blend started on Qt's
// own driver counts wall-clock time until the switch, which a loaded machine makes visible.
class ThemeTransition : public ::testing::Test {
 protected:
  void SetUp() override { animationDriver(); }
};
class ThemeFollower : public ThemeTransition {};

}  // namespace

TEST_F(ThemeTransition, BlendsLinearlyOver200MsAndBindingsFollow) {
  QmlScene scene(QSize(100, 100));
  QQuickItem* root = scene.load("import QtQuick\nimport Vosk.Shell\nRectangle { color: AppPalette.background }");
  ASSERT_NE(root, nullptr) << scene.errors().toStdString();

  scene.theme.setDark(true);
  EXPECT_TRUE(scene.theme.dark());  // the mode itself changes at once
  EXPECT_EQ(scene.theme.palette()->colors(), kLight);
  step(50);
  EXPECT_EQ(scene.theme.palette()->colors(), AppPalette::lerp(kLight, kDark, 0.25));
  step(50);
  EXPECT_EQ(scene.theme.palette()->colors(), AppPalette::lerp(kLight, kDark, 0.5));
  EXPECT_EQ(root->property("color").value<QColor>(), AppPalette::blend(kLight.background, kDark.background, 0.5));
  step(99);
  EXPECT_TRUE(scene.theme.animating());
  step(1);
  EXPECT_FALSE(scene.theme.animating());
  EXPECT_EQ(scene.theme.palette()->colors(), kDark);
  EXPECT_EQ(root->property("color").value<QColor>(), kDark.background);
}

TEST_F(ThemeTransition, ASecondSwitchStartsFromTheColoursShown) {
  AppTheme theme;
  theme.setDark(true);
  step(50);
  const AppPalette::Colors shown = AppPalette::lerp(kLight, kDark, 0.25);
  ASSERT_EQ(theme.palette()->colors(), shown);

  theme.setDark(false);  // back before the first blend ended
  EXPECT_FALSE(theme.dark());
  EXPECT_EQ(theme.palette()->colors(), shown);  // no jump
  step(100);
  EXPECT_EQ(theme.palette()->colors(), AppPalette::lerp(shown, kLight, 0.5));
  step(100);
  EXPECT_EQ(theme.palette()->colors(), kLight);
  EXPECT_FALSE(theme.animating());

  // Switching to the theme already shown starts nothing.
  theme.setDark(false);
  step(0);
  EXPECT_FALSE(theme.animating());
}

TEST_F(ThemeTransition, AnImmediateSwitchStopsAnyBlend) {
  AppTheme theme;
  theme.setDark(true);
  step(80);
  theme.switchTo(false, AppTheme::Transition::immediate);
  EXPECT_FALSE(theme.animating());
  EXPECT_EQ(theme.palette()->colors(), kLight);
  step(200);  // a stopped blend does not come back
  EXPECT_EQ(theme.palette()->colors(), kLight);
}

TEST_F(ThemeFollower, FollowsTheModeAndTheSystemOnlyInTheSystemMode) {
  AppTheme theme;
  bool systemDark = false;
  AppThemeFollower follower(theme, [&] { return systemDark; });

  follower.setMode(ThemeMode::system, AppTheme::Transition::immediate);
  EXPECT_FALSE(theme.dark());
  EXPECT_FALSE(theme.animating());

  // The system turns dark: the application's palette change reaches the follower.
  systemDark = true;
  QEvent paletteChange(QEvent::ApplicationPaletteChange);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &paletteChange);
  EXPECT_TRUE(theme.dark());
  EXPECT_TRUE(theme.animating());  // a change on screen blends
  step(200);
  EXPECT_EQ(theme.palette()->colors(), kDark);

  // An explicit light mode ignores the system.
  follower.setMode(ThemeMode::light, AppTheme::Transition::animated);
  EXPECT_FALSE(theme.dark());
  step(200);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &paletteChange);
  EXPECT_FALSE(theme.dark());
  EXPECT_FALSE(theme.animating());

  follower.setMode(ThemeMode::dark, AppTheme::Transition::immediate);
  EXPECT_EQ(theme.palette()->colors(), kDark);
}
