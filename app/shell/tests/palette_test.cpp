/*
 * Checks the app's colours at two levels: first as plain values and blends of the light and dark
 * sets, then through a live QML engine. The engine tests connect an engine and a theme with
 * ShellQml::setup, create a small Rectangle from inline QML, and read colours back from it or
 * through AppPalette::of. Expected colours are written out as literals, so changing a checked
 * palette value means changing it here too.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

#include "app/shell/frame/shell_qml.h"
#include "app/shell/theme/app_palette.h"
#include "app/shell/theme/app_theme.h"

using namespace vosk;

TEST(AppPalette, LightAndDarkDifferOnlyInSurfacesAndTexts) {
  const auto light = AppPalette::lightColors();
  const auto dark = AppPalette::darkColors();
  EXPECT_EQ(light.background, QColor("#FBF7F2"));
  EXPECT_EQ(dark.background, QColor("#07080B"));
  // Pointers to members let one loop compare the same field in both sets.
  for (auto member : {&AppPalette::Colors::primary, &AppPalette::Colors::accent, &AppPalette::Colors::info,
                      &AppPalette::Colors::warning, &AppPalette::Colors::danger, &AppPalette::Colors::success})
    EXPECT_EQ(light.*member, dark.*member);
  // Dark secondary text is the primary text at 62 % opacity, not a grey.
  EXPECT_EQ(dark.textSecondary.rgb(), dark.textPrimary.rgb());
  // 0.62 × 255 = 158.1, which rounds to 158, or 0x9E.
  EXPECT_EQ(dark.textSecondary.alpha(), 0x9E);
  EXPECT_EQ(light.primarySoft, QColor::fromRgb(0xC4, 0x39, 0x45, 0x1F));
  EXPECT_EQ(dark.primarySoft.alpha(), 0x21);
}

TEST(AppPalette, LerpBlendsEveryColourAndKeepsTheGradient) {
  AppPalette light(AppPalette::lightColors());
  AppPalette dark(AppPalette::darkColors());
  // Each lerp result is held in a unique_ptr because the caller owns the palette it returns.
  std::unique_ptr<AppPalette> half(light.lerp(QVariant::fromValue(&dark), 0.5));
  const QColor bg = half->background();
  // Red is (251 + 7) / 2 = 129, but green gives 127.5 and blue 126.5, so a tolerance of 1 accepts
  // rounding either way.
  EXPECT_NEAR(bg.red(), (0xFB + 0x07) / 2.0, 1);
  EXPECT_NEAR(bg.green(), (0xF7 + 0x08) / 2.0, 1);
  EXPECT_NEAR(bg.blue(), (0xF2 + 0x0B) / 2.0, 1);
  std::unique_ptr<AppPalette> start(light.lerp(QVariant::fromValue(&dark), 0));
  std::unique_ptr<AppPalette> end(light.lerp(QVariant::fromValue(&dark), 1));
  EXPECT_EQ(start->colors(), light.colors());
  EXPECT_EQ(end->colors(), dark.colors());
  // Not a palette: this palette unchanged.
  std::unique_ptr<AppPalette> same(dark.lerp(QVariant(42), 0.5));
  EXPECT_EQ(same->colors(), dark.colors());
  const auto stops = AppPalette::brandGradientStops();
  // Asserted, not expected, because the indexing below needs three stops.
  ASSERT_EQ(stops.size(), 3);
  EXPECT_DOUBLE_EQ(stops[1].first, 0.48);
  EXPECT_EQ(stops[0].second, QColor("#D88759"));
  EXPECT_EQ(stops[2].second, QColor("#693682"));
}

TEST(AppPalette, OfFallsBackToLightOutsideAThemedEngine) {
  QObject plain;
  EXPECT_EQ(AppPalette::of(&plain)->background(), QColor("#FBF7F2"));
  EXPECT_EQ(AppPalette::of(nullptr)->background(), QColor("#FBF7F2"));

  QQmlEngine engine;
  AppTheme theme;
  // Immediate, so the dark colours are in force without running an animation or the event loop.
  theme.switchTo(true, AppTheme::Transition::immediate);
  ShellQml::setup(&engine, &theme);
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Vosk.Shell\nRectangle { color: AppPalette.surface }", QUrl());
  std::unique_ptr<QObject> item(component.create());
  // Stops here with the QML error if creation failed, before the null item is used.
  ASSERT_TRUE(item) << component.errorString().toStdString();
  EXPECT_EQ(AppPalette::of(item.get())->background(), QColor("#07080B"));
}

TEST(AppTheme, SwitchingReEvaluatesBindingsLive) {
  QQmlEngine engine;
  AppTheme theme;
  ShellQml::setup(&engine, &theme);
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Vosk.Shell\nRectangle { color: AppPalette.background; "
                    "property color text: AppPalette.textSecondary }",
                    QUrl());
  std::unique_ptr<QObject> item(component.create());
  ASSERT_TRUE(item) << component.errorString().toStdString();
  EXPECT_EQ(item->property("color").value<QColor>(), QColor("#FBF7F2"));
  // The same item is read again without being recreated, so only a re-evaluated binding can change
  // its colour.
  theme.switchTo(true, AppTheme::Transition::immediate);
  EXPECT_EQ(item->property("color").value<QColor>(), QColor("#07080B"));
  EXPECT_EQ(item->property("text").value<QColor>().alpha(), 0x9E);
  // Switching back shows that the binding survived the first change.
  theme.switchTo(false, AppTheme::Transition::immediate);
  EXPECT_EQ(item->property("color").value<QColor>(), QColor("#FBF7F2"));
}
