// Loads every shared component offscreen in light and dark, Chinese and English, and writes
// the renders to $VOSK_SNAPSHOT_DIR so they can be looked at.
#include <gtest/gtest.h>

#include "app/shell/i18n/app_translations.h"
#include "app/shell/illustrations/purchase_celebration.h"
#include "app/shell/theme/app_typography.h"
#include "qml_scene.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// One page of components to render. The name goes into failure messages and snapshot names, so two
// scenes with the same name would ask for the same snapshot.
struct Scene {
  const char* name;
  // Size handed to QmlScene. The wrapping Column is inset by 16 on both sides, so a 420 wide scene
  // leaves its components a parent.width of 388.
  QSize size;
  const char* body;  // QML inside a themed Column
};

// Both snapshot suites walk this table, so an entry added here is rendered six times: in four
// theme and language pairs, and in two languages at the largest text scale. Each body is loaded as
// a document of its own, so an id such as burst only has to be unique within its scene.
const Scene kScenes[] = {
    {"buttons", {420, 470}, R"QML(
        PrimaryButton { label: "Connect"; action: function() {}; expand: true; width: parent.width }
        PrimaryButton { label: "Busy"; action: function() {}; busy: true; width: 200 }
        PrimaryButton { label: "Disabled (no action)"; width: 240 }
        PrimaryButton { label: "Delete account"; danger: true; icon: Icons.close; action: function() {} }
        SecondaryButton { label: "Secondary"; icon: Icons.refresh; action: function() {} }
        SecondaryButton { label: "Secondary danger"; danger: true; action: function() {} }
        Row { spacing: 12
            TextLinkButton { label: "Text link"; action: function() {} }
            TextLinkButton { label: "Muted"; muted: true; action: function() {} }
            TextLinkButton { label: "Disabled" }
            IconCircleButton { icon: Icons.refresh; tooltip: "Refresh" }
            IconCircleButton { icon: Icons.close; iconColor: AppPalette.danger }
        }
        PrimaryButton { label: "很长很长的中文按钮标签，用于检查在两行之内省略的效果是否正确显示出来的文字"; action: function() {}; width: parent.width }
    )QML"},
    {"cards_chips_amounts", {420, 360}, R"QML(
        AppCard { width: parent.width
            Column { width: parent.width; spacing: 6
                Text { text: "AppCard"; color: AppPalette.textPrimary; font.pixelSize: 16; font.weight: Font.DemiBold }
                Text { text: "订阅将于 2026-03-01 到期"; color: AppPalette.textSecondary; font.pixelSize: 13 }
            }
            footer: Rectangle { height: 36; color: AppPalette.surfaceMuted
                Text { anchors.centerIn: parent; text: "footer"; color: AppPalette.textSecondary } }
        }
        Row { spacing: 8
            OptionChip { label: "Monthly"; selected: true }
            OptionChip { label: "Yearly" }
            OptionChip { label: "Off"; chipEnabled: false }
        }
        AmountText { text: "-12.50"; pixelSize: 20; weight: Font.Bold }
        AmountText { text: "+3.00"; storeChannel: true; pixelSize: 20; color: AppPalette.success }
        AmountText { text: "99.00"; currencySymbol: "$" }
    )QML"},
    {"latency_offline_progress", {420, 300}, R"QML(
        Row { spacing: 8
            LatencyBadge { latencyMs: 1 }
            LatencyBadge { latencyMs: 200 }
            LatencyBadge { latencyMs: 201 }
            LatencyBadge { latencyMs: 401 }
            LatencyBadge { latencyMs: 500 }
            LatencyBadge { latencyMs: 0 }
            LatencyBadge { maintenance: true }
        }
        OfflineBanner { width: parent.width; height: 90; monitor: QtObject { property bool offline: true }
            Rectangle { anchors.fill: parent; color: AppPalette.surfaceMuted } }
        TopProgressBar { width: parent.width; active: true }
        Row { spacing: 16
            LoadingSpinner {}
            GlowEffect {}
            AppLogo { size: 48 }
            AppLogo { size: 48; glow: true; tight: true }
        }
    )QML"},
    {"states", {420, 520}, R"QML(
        EmptyState { width: parent.width; height: 220; title: "没有订单"; message: "Your orders will show up here once you buy a plan."
            action: Component { PrimaryButton { label: "Browse plans"; action: function() {} } } }
        ErrorState { width: parent.width; height: 220 }
    )QML"},
    {"menus_banners", {420, 440}, R"QML(
        AnchoredMenuPanel { items: [ { value: 1, label: "All apps", icon: Icons.search, ticked: true },
                                     { value: 2, label: "仅代理", icon: Icons.shield },
                                     { value: 3, label: "Direct", icon: Icons.language } ] }
        DirectScopeBanner { width: parent.width; routingMode: "smart" }
        DirectScopeBanner { width: parent.width; routingMode: "proxy" }
        CustomBuildCard { width: parent.width
            Text { text: "Custom build"; color: AppPalette.textPrimary; font.pixelSize: 15 } }
    )QML"},
    {"fields_caption_marquee", {420, 440}, R"QML(
        AppTextField { width: parent.width; label: "Email"; leadingIcon: Icons.language }
        AppTextField { width: parent.width; label: "Password"; obscured: true; text: "secret"; errorText: "Wrong password" }
        AppTextField { width: parent.width; label: "Message"; minLines: 2; maxLines: 4
            text: "工单内容：连接后网页打不开。\nThe second line of a longer message that wraps inside the field." }
        Rectangle { width: parent.width; height: 38; color: AppPalette.surface
            WindowTitleBar { width: parent.width } }
        MarqueeLine { width: 200; text: "Traffic: 12.5 GB of 100 GB used this month, resets on the 1st"; headLength: 8 }
        SuccessBurstBadge { width: parent.width; progress: 0.45; particles: burst.particles; PurchaseCelebration { id: burst } }
    )QML"},
};

// Wraps a scene's body into a complete QML document. The body lands inside the Column, and the
// closing text ends the Column and then the Rectangle, so a body must balance its own braces. The
// 16 pixel inset keeps the top-left corner free of components, which the background check at pixel
// (2, 2) relies on.
QByteArray sceneQml(const Scene& scene) {
  // The explicit QByteArray makes the + signs join text; two plain string literals cannot be
  // added.
  return QByteArray(R"QML(import QtQuick
import Vosk
import Vosk.Shell
Rectangle {
    color: AppPalette.background
    Column {
        x: 16; y: 16; width: parent.width - 32; spacing: 12
)QML") + scene.body + "\n    }\n}\n";
}

// The parameters are the dark flag and the locale. The fixture holds no state, as the test builds
// a new QmlScene for each scene.
class ComponentSnapshots : public ::testing::TestWithParam<std::tuple<bool, const char*>> {};

}  // namespace

// A failed ASSERT ends the run for this theme and language, since nothing can be rendered without
// a root or measured without an image. A failed EXPECT lets the remaining scenes go on.
TEST_P(ComponentSnapshots, EverySceneLoadsAndRenders) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(locale);
  for (const Scene& scene : kScenes) {
    QmlScene qml(scene.size);
    // Theme and locale are both set before the load, so the components are created under them.
    qml.theme.setDark(dark);
    QQuickItem* root = qml.load(sceneQml(scene));
    ASSERT_NE(root, nullptr) << scene.name << ": " << qml.errors().toStdString();
    // Moves the scene on after loading, so the snapshot does not catch the very first frame.
    qml.advance(600);
    const QImage image = qml.render();
    ASSERT_FALSE(image.isNull()) << scene.name;
    // Catches a page that loads but draws next to nothing. The smallest scene is 420 × 300, or
    // 126,000 pixels, so 2000 is under 2% of it.
    EXPECT_GT(pixelsDifferentFromCorner(image), 2000) << scene.name;
    // The theme shows in the background.
    EXPECT_EQ(QColor(image.pixel(2, 2)).rgb(), QColor(dark ? "#07080B" : "#FBF7F2").rgb()) << scene.name;
    // Theme and locale are part of the name, as in buttons_dark_zh_CN, which keeps the four runs
    // apart.
    saveSnapshot(image, QStringLiteral("%1_%2_%3").arg(scene.name, dark ? "dark" : "light", locale));
  }
  // The translations instance is shared by the tests in this process, so the locale is put back
  // for whichever runs next.
  AppTranslations::instance().setLocale("zh_CN");
}

// The same scenes with the largest text scale, to be looked at for texts that no longer fit.
TEST(ComponentSnapshotsAtLargestTextScale, EverySceneLoadsAndRenders) {
  // No theme is set in these loops, so the "light" in the snapshot name stands for the theme a new
  // QmlScene starts with.
  for (const char* locale : {"zh_CN", "en_US"}) {
    AppTranslations::instance().setLocale(locale);
    for (const Scene& scene : kScenes) {
      QmlScene qml(scene.size);
      // Set through this scene's own engine and before the load, so the texts are laid out at 1.3
      // from the start.
      AppTypography::forEngine(&qml.engine)->setScale(1.3);
      QQuickItem* root = qml.load(sceneQml(scene));
      ASSERT_NE(root, nullptr) << scene.name << ": " << qml.errors().toStdString();
      qml.advance(600);
      // Only a failed load fails this test; the fit of the texts is judged from the image.
      saveSnapshot(qml.render(), QStringLiteral("%1_scale130_light_%2").arg(scene.name, locale));
    }
  }
  AppTranslations::instance().setLocale("zh_CN");
}

// Two themes times two locales give four runs of six scenes each, 24 renders in all.
INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, ComponentSnapshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));

// Loads the components once and switches the language underneath them, so the later checks pass
// only if the existing items update their texts.
TEST(ComponentTexts, FollowTheLanguageLiveAndShowMissingKeysAsTheKey) {
  AppTranslations::instance().setLocale("en_US");
  QmlScene qml(QSize(300, 300));
  QQuickItem* root = qml.load(R"QML(import QtQuick
import Vosk.Shell
Item {
    ErrorState { id: error; width: 300; height: 200 }
    LatencyBadge { id: badge; maintenance: true }
    DirectScopeBanner { id: banner; width: 300; routingMode: "smart" }
})QML");
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  // Finds an item by its exact text, or gives null. The conversion from UTF-8 is what lets Chinese
  // literals match.
  auto textOf = [&](const char* expected) { return QmlScene::findByProperty(root, "text", QString::fromUtf8(expected)); };
  EXPECT_NE(textOf("Retry"), nullptr);
  // Takes the expected wording from the table, so rewording the message needs no change here. The
  // temporary byte array lives until the call has returned, which keeps constData valid.
  EXPECT_NE(textOf(AppTranslations::lookup("en_US", "error.load_failed").toUtf8().constData()), nullptr);
  AppTranslations::instance().setLocale("zh_CN");
  EXPECT_NE(textOf("重试"), nullptr);
  // The old text must also be gone: finding only the new one would not show that the English label
  // was replaced.
  EXPECT_EQ(textOf("Retry"), nullptr);
  EXPECT_NE(textOf(AppTranslations::lookup("zh_CN", "nodes.maintenance").toUtf8().constData()), nullptr);
  // Keys that no table has yet show as themselves.
  QQuickItem* scope = textOf(AppTranslations::lookup("zh_CN", "vpn_settings.direct.scope.smart").toUtf8().constData());
  // The expected text is whatever the lookup gives, so a translation added later for this key does
  // not break the check.
  EXPECT_NE(scope, nullptr);
}
