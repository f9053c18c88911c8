// The connection's two dialogs (tunnel unavailable, firewall blocking) as the shared AppDialog
// shows them, offscreen in light and dark, Chinese and English; the renders go to
// $VOSK_SNAPSHOT_DIR so they can be looked at.
#include <gtest/gtest.h>

#include "app/foundation/text_lookup.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/shell/tests/qml_scene.h"
#include "app/vpn/tun_failure_recovery.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// The alias puts the dialog's controller on the root item, where the test can set it from C++. At
// x 20 and 360 wide, the dialog leaves a margin of 20 on both sides of the 400 wide scene.
const QByteArray kScene = R"QML(import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
Rectangle {
    color: AppPalette.background
    property alias controller: dialog.controller
    AppDialog { id: dialog; x: 20; y: 20; width: 360 }
}
)QML";

class VpnDialogSnapshots : public ::testing::TestWithParam<std::tuple<bool, const char*>> {
 protected:
  void SetUp() override {
    // The lookup asks for the text at each call, so a locale set later, in the test body, still
    // takes effect.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      return AppTranslations::instance().text(key, params);
    });
  }
  void TearDown() override { TextLookup::install({}); }
};

}  // namespace

TEST_P(VpnDialogSnapshots, BothDialogsRenderWithTheirTexts) {
  const auto [dark, locale] = GetParam();
  // The locale comes before the dialog options are built, since their titles are already
  // translated text by the time they are checked.
  AppTranslations::instance().setLocale(locale);
  const struct {
    const char* name;
    ConfirmOptions options;
  } dialogs[] = {
      {"vpn_firewall_dialog", TunFailureRecovery::firewallDialog(QStringLiteral("C:\\Program Files\\VoskVPN\\VoskVPN.exe"))},
      {"vpn_tun_unavailable_dialog",
       TunFailureRecovery::tunUnavailableDialog(
           QStringLiteral("start inbound/mixed[mixed-in]: listen tcp 127.0.0.1:2080: bind: address in use"))},
  };
  for (const auto& d : dialogs) {
    // A title that still starts with "vpn." is a bare key for which no text was found.
    EXPECT_FALSE(d.options.title.startsWith(QLatin1String("vpn."))) << "translated: " << d.options.title.toStdString();
    QmlScene qml(QSize(400, 340));
    qml.theme.setDark(dark);
    QQuickItem* root = qml.load(kScene);
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    AppDialogController controller(AppDialogController::Kind::confirm, d.options);
    root->setProperty("controller", QVariant::fromValue(&controller));
    qml.advance(600);
    const QImage image = qml.render();
    ASSERT_FALSE(image.isNull());
    // The corner lies outside the dialog and shows the background, so an empty scene would count 0
    // differing pixels.
    EXPECT_GT(pixelsDifferentFromCorner(image), 2000) << d.name;
    // The name joins dialog, theme and locale, as in vpn_firewall_dialog_dark_zh_CN, so no run
    // overwrites another's image.
    saveSnapshot(image, QStringLiteral("%1_%2_%3").arg(d.name, dark ? "dark" : "light", locale));
  }
}

// Two themes times two locales give four runs, and with two dialogs each, eight images.
INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, VpnDialogSnapshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));
