// The signed-in shell with the home tab, rendered offscreen in every connection state, light and
// dark, Chinese and English, over stand-in controllers; the renders go to $VOSK_SNAPSHOT_DIR.
#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>

#include "app/shell/i18n/app_translations.h"
#include "qml_scene.h"

using namespace vosk;
using namespace vosk::test;

namespace {

struct HomeState {
  const char* name;
  const char* status;
  bool preflight;
  int connectedSeconds;
};

const HomeState kStates[] = {
    {"disconnected", "disconnected", false, 0},
    {"connecting", "disconnected", true, 0},  // the connect checks show as connecting
    {"connected", "connected", false, 3725},
    {"error", "error", false, 0},
};

QByteArray shellQml(const HomeState& s, QSize size, const char* region = "cn") {
  QByteArray qml = R"QML(import QtQuick
import Vosk.Shell
import "qrc:/shell/qml/shell"
ShellPage {
    width: %W%; height: %H%
    binding: QtObject {
        property QtObject tabs: QtObject { property int index: 0; function changeTab(i) { index = i; return i } }
        property QtObject home: QtObject {
            property bool preflightBusy: %PREFLIGHT%
            property bool isFirstLoad: false
            property int unreadNoticeCount: 3
            property bool hasUnseenReply: true
            property bool refreshing: false
        }
        property QtObject view: QtObject {
            property var quickLinks: [
                { name: "Example", url: "https://www.example.com", asset: "", iconUrl: "", letter: "E" },
                { name: "文档", url: "https://docs.example.org", asset: "", iconUrl: "", letter: "文" },
                { name: "", url: "https://x.example.net", asset: "", iconUrl: "", letter: "?" }]
            property bool quickLinksAvailable: true
            property bool hasStackProber: true
            property string networkStack: "v4Only"
            property bool stackProbing: false
            property int presses: 0
            property var calls: []
            function connectPressed() { presses++ }
            function setTunnelMode(v) { calls = calls.concat(["tunnel " + v]) }
            function setRoutingMode(v) { calls = calls.concat(["routing " + v]) }
        }
        property QtObject vpn: QtObject {
            property string status: "%STATUS%"
            property string routingMode: "smart"
            property string tunnelMode: "systemProxy"
            property int activeMixedPort: 0
            property int connectedSeconds: %SECONDS%
        }
        property QtObject servers: QtObject {
            property var selected: ({ id: 7, name: "Tokyo 01 · IEPL", countryCode: "JP", countryLabel: "Japan" })
            property var latency: ({ "7": 86 })
        }
        property QtObject vpnSettings: QtObject { property string region: "%REGION%"; property int mixedPort: 2080 }
    }
}
)QML";
  qml.replace("%W%", QByteArray::number(size.width()));
  qml.replace("%H%", QByteArray::number(size.height()));
  qml.replace("%PREFLIGHT%", s.preflight ? "true" : "false");
  qml.replace("%STATUS%", s.status);
  qml.replace("%SECONDS%", QByteArray::number(s.connectedSeconds));
  qml.replace("%REGION%", region);
  return qml;
}

// Visible texts that read like a message key ("home.node.none"): a missing translation.
QStringList keyLikeTexts(QQuickItem* item) {
  static const QRegularExpression key(QStringLiteral("^[a-z_]+(\\.[A-Za-z_]+)+$"));
  QStringList found;
  if (!item->isVisible()) return found;
  const QVariant text = item->property("text");
  if (text.isValid() && key.match(text.toString()).hasMatch()) found << text.toString();
  for (QQuickItem* child : item->childItems()) found << keyLikeTexts(child);
  return found;
}

QQuickItem* visibleText(QQuickItem* item, const QString& text) {
  if (!item->isVisible()) return nullptr;
  if (item->property("text").toString() == text) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* hit = visibleText(child, text)) return hit;
  return nullptr;
}

class HomeSnapshots : public ::testing::TestWithParam<std::tuple<bool, const char*>> {};

// The shell in English at the default window size, disconnected, loaded and settled.
class HomePage : public ::testing::Test {
 protected:
  QSize size{768, 720};
  std::unique_ptr<QmlScene> qml;
  QQuickItem* root = nullptr;

  void SetUp() override { AppTranslations::instance().setLocale("en_US"); }
  void TearDown() override { AppTranslations::instance().setLocale("zh_CN"); }
  void load(const char* region = "cn") {
    qml = std::make_unique<QmlScene>(size);
    root = qml->load(shellQml(kStates[0], size, region));
    ASSERT_NE(root, nullptr) << qml->errors().toStdString();
    qml->advance(600);
  }
  static QString en(const char* key) { return AppTranslations::lookup("en_US", key); }
};

}  // namespace

TEST_P(HomeSnapshots, EveryConnectionStateRendersTranslatedAndComplete) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(locale);
  const QSize size(768, 720);
  for (const HomeState& state : kStates) {
    SCOPED_TRACE(state.name);
    QmlScene qml(size);
    qml.theme.setDark(dark);
    QQuickItem* root = qml.load(shellQml(state, size));
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(900);
    EXPECT_EQ(keyLikeTexts(root), QStringList{});

    const QString line = AppTranslations::lookup(locale, state.preflight ? "connect.preflight"
                                                        : QStringLiteral("connect.status.%1").arg(state.status == QLatin1String("disconnected") ? "disconnected" : state.status));
    EXPECT_NE(visibleText(root, line), nullptr) << line.toStdString();
    if (QLatin1String(state.name) == QLatin1String("connected")) {
      EXPECT_NE(visibleText(root, QStringLiteral("01:02:05")), nullptr) << "the elapsed time replaces the label";
      EXPECT_NE(visibleText(root, QStringLiteral("HTTP / SOCKS5  127.0.0.1:2080")), nullptr);
      EXPECT_NE(visibleText(root, AppTranslations::lookup(locale, "home.quickLinks.title")), nullptr);
    } else {
      EXPECT_EQ(visibleText(root, QStringLiteral("HTTP / SOCKS5  127.0.0.1:2080")), nullptr);
      EXPECT_EQ(visibleText(root, AppTranslations::lookup(locale, "home.quickLinks.title")), nullptr);
    }
    EXPECT_NE(visibleText(root, QStringLiteral("86ms")), nullptr);
    EXPECT_NE(visibleText(root, QStringLiteral("3")), nullptr) << "the notices badge";

    const QImage image = qml.render();
    ASSERT_FALSE(image.isNull());
    saveSnapshot(image, QStringLiteral("home_%1_%2_%3").arg(state.name, dark ? "dark" : "light", locale));
  }
  AppTranslations::instance().setLocale("zh_CN");
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, HomeSnapshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));

TEST_F(HomePage, ShortWindowsUseTheCompactArrangementAndGlobalHidesTheRoutingMenu) {
  for (const int height : {400, 448}) {  // compact, then medium at the window's minimum height
    SCOPED_TRACE(height);
    size = QSize(640, height);
    ASSERT_NO_FATAL_FAILURE(load("global"));
    EXPECT_EQ(keyLikeTexts(root), QStringList{});
    EXPECT_EQ(visibleText(root, en("home.mode.smart")), nullptr);
    EXPECT_NE(visibleText(root, en("home.mode.compat")), nullptr);
    saveSnapshot(qml->render(), QStringLiteral("home_%1_light_en_US").arg(height < 448 ? "compact" : "medium"));
  }
}

TEST_F(HomePage, TheNodeCardOpensTheNodesTabAndThePlaceholderTabShowsItsTitle) {
  ASSERT_NO_FATAL_FAILURE(load());
  QQuickItem* name = visibleText(root, QStringLiteral("Tokyo 01 · IEPL"));
  ASSERT_NE(name, nullptr);
  qml->click(name);
  qml->advance(600);
  QObject* binding = root->property("binding").value<QObject*>();
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(binding->property("tabs").value<QObject*>()->property("index").toInt(), 1);
  EXPECT_NE(visibleText(root, en("tab.nodes")), nullptr);
  EXPECT_EQ(visibleText(root, QStringLiteral("86ms")), nullptr) << "the home page is off stage";
  saveSnapshot(qml->render(), QStringLiteral("shell_nodes_tab_light_en_US"));
}

TEST_F(HomePage, TheButtonPressesAndTheModeMenuPicksOnlyAnotherMode) {
  ASSERT_NO_FATAL_FAILURE(load());
  QObject* view = root->property("binding").value<QObject*>()->property("view").value<QObject*>();

  qml->click(visibleText(root, en("connect.status.idle")));
  qml->advance(300);
  EXPECT_EQ(view->property("presses").toInt(), 1);

  const QString compat = en("home.mode.compat");
  const QString enhanced = en("home.mode.enhanced");
  QQuickItem* pill = visibleText(root, compat);
  ASSERT_NE(pill, nullptr);
  qml->click(pill);
  qml->advance(300);
  QQuickItem* window = qml->window.contentItem();
  ASSERT_NE(visibleText(window, en("home.mode.tunnel_menu")), nullptr) << "the menu opened";
  saveSnapshot(qml->render(), QStringLiteral("home_mode_menu_light_en_US"));
  // The current mode closes the menu and changes nothing.
  QList<QQuickItem*> compatTexts;
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    if (item->isVisible() && item->property("text").toString() == compat) compatTexts << item;
    for (QQuickItem* c : item->childItems()) collect(c);
  };
  collect(window);
  ASSERT_EQ(compatTexts.size(), 2);  // the pill and the menu's row
  qml->click(compatTexts.last());
  qml->advance(300);
  EXPECT_EQ(visibleText(window, en("home.mode.tunnel_menu")), nullptr);
  EXPECT_TRUE(view->property("calls").toStringList().isEmpty());

  qml->click(visibleText(root, compat));
  qml->advance(300);
  qml->click(visibleText(window, enhanced));
  qml->advance(300);
  EXPECT_EQ(view->property("calls").toStringList(), QStringList{"tunnel tun"});
}

TEST_F(HomePage, TheButtonCrossSwitchesItsIconAndEasesItsDiscToANewSize) {
  qml = std::make_unique<QmlScene>(size);
  root = qml->load(shellQml(kStates[0], size));
  ASSERT_NE(root, nullptr) << qml->errors().toStdString();
  QObject* vpn = root->property("binding").value<QObject*>()->property("vpn").value<QObject*>();
  QQuickItem* icon = QmlScene::findByProperty(root, "objectName", QStringLiteral("stateIcon"));
  QQuickItem* disc = QmlScene::findByProperty(root, "objectName", QStringLiteral("connectDisc"));
  ASSERT_TRUE(icon && disc);
  // The sizes the page passes through while it is first laid out do not animate.
  EXPECT_DOUBLE_EQ(disc->width(), disc->parentItem()->property("size").toDouble());
  qml->advance(600);
  QQuickItem* leaving = icon->parentItem()->findChild<QQuickItem*>(QStringLiteral("leavingStateIcon"));
  ASSERT_NE(leaving, nullptr);
  const QString power(QChar(0xe8ac)), sync(QChar(0xe627));
  EXPECT_EQ(icon->property("icon").toString(), power);
  EXPECT_FALSE(leaving->isVisible());

  // Halfway through the switch both icons show, each partly faded and scaled.
  vpn->setProperty("status", "connecting");
  qml->advance(128);
  ASSERT_TRUE(leaving->isVisible());
  EXPECT_EQ(leaving->property("icon").toString(), power);
  EXPECT_EQ(icon->property("icon").toString(), sync);
  for (QQuickItem* item : {icon, leaving}) {
    EXPECT_GT(item->opacity(), 0.05);
    EXPECT_LT(item->opacity(), 0.95);
    EXPECT_GT(item->scale(), 0.05);
    EXPECT_LT(item->scale(), 0.95);
  }
  saveSnapshot(qml->render(), QStringLiteral("home_switching_light_en_US"));
  qml->advance(200);
  EXPECT_FALSE(leaving->isVisible());
  EXPECT_DOUBLE_EQ(icon->opacity(), 1.0);
  EXPECT_DOUBLE_EQ(icon->scale(), 1.0);

  // Less room shrinks the button: the disc eases out towards its new size instead of jumping.
  const double from = disc->width();
  const QPointer<QQuickItem> sameDisc(disc);
  root->setHeight(550);
  qml->advance(16);  // the layout hands out the new height on the next frame
  ASSERT_FALSE(sameDisc.isNull()) << "the arrangement stays, so the button stays";
  const double to = disc->parentItem()->property("size").toDouble();
  ASSERT_LT(to, from);
  qml->advance(80);
  const double done = (from - disc->width()) / (from - to);
  EXPECT_GT(done, 0.4) << "faster than linear at first";
  EXPECT_LT(done, 0.9);
  EXPECT_DOUBLE_EQ(disc->height(), disc->width());
  qml->advance(400);
  EXPECT_DOUBLE_EQ(disc->width(), to);
}

TEST_F(HomePage, AShellBuiltAheadHoldsTheTabEntranceUntilItIsShown) {
  qml = std::make_unique<QmlScene>(size);
  QByteArray source = shellQml(kStates[0], size);
  source.replace("ShellPage {", "ShellPage {\n    builtAhead: true");
  root = qml->load(source);
  ASSERT_NE(root, nullptr) << qml->errors().toStdString();
  QQuickItem* entrance = QmlScene::findByProperty(root, "held", true);
  ASSERT_NE(entrance, nullptr);
  qml->advance(600);
  EXPECT_EQ(entrance->property("progress").toDouble(), 0) << "nothing runs while the page waits";
  root->setProperty("builtAhead", false);
  qml->advance(130);
  const double halfway = entrance->property("progress").toDouble();
  EXPECT_GT(halfway, 0.1);
  EXPECT_LT(halfway, 1.0);
  qml->advance(200);
  EXPECT_EQ(entrance->property("progress").toDouble(), 1.0);
}
