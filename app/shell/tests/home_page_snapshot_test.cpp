// The signed-in shell with the home tab, rendered offscreen in every connection state, light and
// dark, Chinese and English, over stand-in controllers; the renders go to $VOSK_SNAPSHOT_DIR.
#include <gtest/gtest.h>

#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>

#include "app/shell/frame/clock_census.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/theme/app_typography.h"
#include "qml_scene.h"
#include "shell_scene_qml.h"
#include "test_support/fake_ui_host.h"

using namespace vosk;
using namespace vosk::test;

namespace {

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

int visibleTextCount(QQuickItem* item, const QString& text) {
  if (!item->isVisible()) return 0;
  int count = item->property("text").toString() == text ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += visibleTextCount(child, text);
  return count;
}

QQuickItem* visibleByName(QQuickItem* item, const QString& name) {
  if (!item->isVisible()) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* hit = visibleByName(child, name)) return hit;
  return nullptr;
}

// The quick-links strip of the arrangement on screen (each arrangement has its own).
QQuickItem* visibleStrip(QQuickItem* root) {
  QQuickItem* strip = visibleByName(root, QStringLiteral("quickLinksStrip"));
  return strip && visibleByName(strip, QStringLiteral("quickLinksStripList")) ? strip : nullptr;
}
// Built at all, shown or not.
bool stripListBuilt(QQuickItem* root) {
  return QmlScene::findByProperty(root, "objectName", QStringLiteral("quickLinksStripList")) != nullptr;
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
      // Not merely hidden: the card is not built, so its monospaced face is never loaded.
      EXPECT_EQ(QmlScene::findByProperty(root, "text", QStringLiteral("HTTP / SOCKS5  127.0.0.1:2080")), nullptr);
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

// Connected with links in the cn region, at three heights: labels and 36 px icons, 36 px icons
// alone, 32 px icons alone.
TEST_P(HomeSnapshots, TheQuickLinksStripTakesTheFormTheHeightAllows) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(locale);
  struct {
    int window;
    bool labels;
    int icon;
  } forms[] = {{720, true, 36}, {590, false, 36}, {520, false, 32}, {420, false, 32}};  // 420: compact
  for (const auto& form : forms) {
    SCOPED_TRACE(form.window);
    const QSize size(768, form.window);
    QmlScene qml(size);
    qml.theme.setDark(dark);
    QQuickItem* root = qml.load(shellQml(kStates[2], size));
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(900);
    EXPECT_EQ(keyLikeTexts(root), QStringList{});
    QQuickItem* strip = visibleStrip(root);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->property("showLabels").toBool(), form.labels);
    EXPECT_EQ(strip->property("iconSize").toInt(), form.icon);
    EXPECT_DOUBLE_EQ(strip->height(), form.labels ? 62 : form.icon);
    // The names show under the icons only with labels (the side panel shows them too).
    EXPECT_EQ(visibleTextCount(strip, QStringLiteral("文档")), form.labels ? 1 : 0);
    saveSnapshot(qml.render(), QStringLiteral("home_strip_%1_%2_%3").arg(form.window).arg(dark ? "dark" : "light", locale));
  }
  AppTranslations::instance().setLocale("zh_CN");
}

// Long words and a 1.3 text scale, connected and not, in the tall and the medium arrangement.
TEST_P(HomeSnapshots, TheHomeTabHoldsItsTextsAtTheLargestTextScale) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(locale);
  for (const int height : {720, 520}) {
    for (const HomeState& state : {kStates[0], kStates[2]}) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(height).arg(state.name).toStdString());
      const QSize size(768, height);
      QmlScene qml(size);
      qml.theme.setDark(dark);
      AppTypography::forEngine(&qml.engine)->setScale(1.3);
      QQuickItem* root = qml.load(shellQml(state, size));
      ASSERT_NE(root, nullptr) << qml.errors().toStdString();
      qml.advance(900);
      EXPECT_EQ(keyLikeTexts(root), QStringList{});
      QQuickItem* node = visibleText(root, QStringLiteral("Tokyo 01 · IEPL"));
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->property("font").value<QFont>().pixelSize(), qRound(node->property("size").toDouble() * 1.3));
      saveSnapshot(qml.render(), QStringLiteral("home_scale130_%1_%2_%3_%4").arg(state.name).arg(height).arg(dark ? "dark" : "light", locale));
      if (height == 720 && QLatin1String(state.name) == QLatin1String("disconnected")) {
        // The tunnel menu, with its two-line descriptions.
        QQuickItem* pill = visibleText(root, AppTranslations::lookup(locale, "home.mode.compat"));
        ASSERT_NE(pill, nullptr);
        qml.click(pill);
        qml.advance(300);
        ASSERT_NE(visibleText(qml.window.contentItem(), AppTranslations::lookup(locale, "home.mode.tunnel_menu")), nullptr);
        saveSnapshot(qml.render(), QStringLiteral("home_scale130_mode_menu_%1_%2").arg(dark ? "dark" : "light", locale));
      }
    }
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

TEST_F(HomePage, TheQuickLinksStripUnfoldsOnConnectOnlyInTheCnRegionAndItsChevronOpensTheSheet) {
  FakeUiHost host;
  FakeUiHost::Scope scope(host);
  ASSERT_NO_FATAL_FAILURE(load());
  QObject* vpn = root->property("binding").value<QObject*>()->property("vpn").value<QObject*>();
  QQuickItem* strip = visibleStrip(root);
  EXPECT_EQ(strip, nullptr) << "folded away while disconnected";
  EXPECT_FALSE(stripListBuilt(root)) << "and not built: the usual home tab holds no tiles nobody sees";

  vpn->setProperty("status", "connected");
  qml->advance(96);
  strip = visibleStrip(root);
  ASSERT_NE(strip, nullptr);
  // The size eases out over 260 ms; the fade is done sooner (180 ms).
  EXPECT_GT(strip->height(), 62 * 0.3);
  EXPECT_LT(strip->height(), 62 * 0.95);
  EXPECT_GT(strip->opacity(), 0.3);
  EXPECT_LT(strip->opacity(), 0.8);
  qml->advance(400);
  EXPECT_DOUBLE_EQ(strip->height(), 62);
  EXPECT_DOUBLE_EQ(strip->opacity(), 1.0);

  // A tile opens its link (the view hands it to the browser, web addresses only).
  QObject* view = root->property("binding").value<QObject*>()->property("view").value<QObject*>();
  QQuickItem* name = visibleText(strip, QStringLiteral("文档"));
  ASSERT_NE(name, nullptr);
  qml->click(name);
  qml->advance(50);
  EXPECT_EQ(view->property("opened").toStringList(), QStringList{"https://docs.example.org"});

  QQuickItem* more = visibleByName(strip, QStringLiteral("quickLinksMore"));
  ASSERT_NE(more, nullptr);
  qml->click(more);
  qml->advance(100);
  ASSERT_EQ(host.sheets.size(), 1u);
  EXPECT_TRUE(host.sheets[0].componentUrl.endsWith("QuickLinksSheet.qml")) << host.sheets[0].componentUrl.toStdString();
  EXPECT_EQ(host.sheets[0].options.title, en("home.quickLinks.title"));
  EXPECT_EQ(host.sheets[0].properties.value("links").toList().size(), 3);

  vpn->setProperty("status", "disconnecting");
  qml->advance(400);
  EXPECT_EQ(visibleStrip(root), nullptr) << "folded again";
  EXPECT_FALSE(stripListBuilt(root));

  // Outside the cn region nothing shows, connected or not.
  ASSERT_NO_FATAL_FAILURE(load("global"));
  root->property("binding").value<QObject*>()->property("vpn").value<QObject*>()->setProperty("status", "connected");
  qml->advance(600);
  EXPECT_EQ(visibleStrip(root), nullptr);
}

TEST(QuickLinksStrip, MoreLinksThanFitScrollAndFadeOutTowardsTheChevron) {
  AppTranslations::instance().setLocale("en_US");
  QmlScene qml(QSize(420, 80));
  QQuickItem* root = qml.load(R"QML(import QtQuick
import Vosk.Shell
import "qrc:/shell/qml/home"
Rectangle {
    color: AppPalette.background
    QuickLinksStrip {
        x: 10; y: 9; width: 400; height: implicitHeight
        available: true; connected: true; showLabels: true; iconSize: 36
        links: Array.from({ length: 12 }, function(_, i) {
            return { name: "Link " + (i + 1), url: "https://l" + i + ".example.com", asset: "", iconUrl: "", letter: String.fromCharCode(65 + i) } })
    }
})QML");
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  qml.advance(600);
  const QImage image = qml.render();
  saveSnapshot(image, QStringLiteral("home_strip_many_light_en_US"));
  QQuickItem* list = QmlScene::findByProperty(root, "objectName", QStringLiteral("quickLinksStripList"));
  ASSERT_NE(list, nullptr);
  EXPECT_GT(list->property("contentWidth").toDouble(), list->width()) << "the list scrolls";
  // The list's last column shows the background alone; the first tiles are drawn in full.
  const QRgb background = AppPalette::lightColors().background.rgb();
  const int lastColumn = 10 + int(list->width()) - 1;
  int drawnAtEnd = 0, drawnAtStart = 0;
  for (int y = 9; y < 9 + 62; ++y) {
    drawnAtEnd += QColor(image.pixel(lastColumn, y)).rgb() != background;
    drawnAtStart += QColor(image.pixel(10 + 28, y)).rgb() != background;
  }
  EXPECT_EQ(drawnAtEnd, 0);
  EXPECT_GT(drawnAtStart, 20);
  AppTranslations::instance().setLocale("zh_CN");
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

// Items with this property value anywhere under `item`, shown or not; any value when `value` is
// invalid.
int countByProperty(QQuickItem* item, const char* name, const QVariant& value = {}) {
  const QVariant own = item->property(name);
  int count = value.isValid() ? own == value : own.isValid();
  for (QQuickItem* child : item->childItems()) count += countByProperty(child, name, value);
  return count;
}

// What the shell builds: a tab's page the first time the tab is selected (kept from then on), and
// only the home arrangement the window's height asks for, rebuilt when the height crosses over.
TEST_F(HomePage, TabPagesAreBuiltOnFirstVisitAndOnlyTheArrangementShownIsBuilt) {
  ASSERT_NO_FATAL_FAILURE(load());
  QObject* tabs = root->property("binding").value<QObject*>()->property("tabs").value<QObject*>();
  ASSERT_NE(tabs, nullptr);
  // This scene's other tabs are placeholder pages, which hold their title keys in `keys`.
  EXPECT_EQ(countByProperty(root, "keys"), 0) << "no tab but home is built at start";
  EXPECT_EQ(countByProperty(root, "tourAnchor", QStringLiteral("intro_connect")), 1);

  struct Step {
    int tab;
    int pagesBuilt;  // placeholder pages anywhere in the tree, shown or not
  };
  for (const Step& step : {Step{1, 1}, Step{0, 1}, Step{2, 2}, Step{1, 2}, Step{0, 2}}) {
    SCOPED_TRACE(step.tab);
    tabs->setProperty("index", step.tab);
    qml->advance(300);
    EXPECT_EQ(countByProperty(root, "keys"), step.pagesBuilt);
    EXPECT_EQ(visibleTextCount(root, en("common.empty")), step.tab == 0 ? 0 : 1);
  }
  // Shorter than the medium arrangement: the compact one replaces it, with its own button.
  qml->window.resize(640, 400);
  root->setSize(QSizeF(640, 400));
  qml->advance(300);
  EXPECT_EQ(countByProperty(root, "tourAnchor", QStringLiteral("intro_connect")), 1);
  EXPECT_NE(visibleText(root, en("home.mode.compat")), nullptr);
}

// Laying the page out again, as a user resizing the window does many times a second, writes
// nothing to the console.
TEST_F(HomePage, ResizingTheWindowWritesNothingToTheConsole) {
  QmlConsole console;
  ASSERT_NO_FATAL_FAILURE(load());
  for (const QSize s : {QSize(900, 760), QSize(640, 400), QSize(1280, 900), QSize(768, 720)}) {
    qml->window.resize(s);
    root->setSize(QSizeF(s));
    qml->advance(100);
  }
  EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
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

  QQuickItem* label = QmlScene::findByProperty(root, "objectName", QStringLiteral("discLabel"));
  ASSERT_NE(label, nullptr);
  const QColor idleInk = label->property("color").value<QColor>();
  ASSERT_NE(idleInk, QColor(Qt::white));
  const auto labelInk = [&] { return label->property("color").value<QColor>(); };

  // Halfway through the switch both icons show, each partly faded and scaled, and the label's
  // colour is on its way from the idle ink to white.
  vpn->setProperty("status", "connecting");
  qml->advance(128);
  EXPECT_GT(labelInk().redF(), idleInk.redF() + 0.1);
  EXPECT_LT(labelInk().redF(), 0.9);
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
  EXPECT_EQ(labelInk(), QColor(Qt::white));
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
  const double labelFrom = label->property("size").toDouble();
  qml->advance(80);
  // The label's size follows over 260 ms.
  const double labelTo = std::max(11.0, std::min(15.0, 0.09 * to));
  if (labelFrom != labelTo) {
    EXPECT_NE(label->property("size").toDouble(), labelFrom);
    EXPECT_NE(label->property("size").toDouble(), labelTo);
  }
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

// The clocks of the connect button in each state: a repeating value runs only where it is drawn
// (breathe while disconnected, spin while connecting, ring while connected, none on error).
TEST(HomeIdle, TheConnectButtonRunsOnlyTheAnimationItsStateDraws) {
  struct Case {
    const HomeState& state;
    QStringList expected;  // the ConnectButton.qml clocks, sorted
  };
  const Case cases[] = {
      {kStates[0], {QStringLiteral("vosk::AmbientAnimation ConnectButton.qml (visible)")}},
      {kStates[1], {QStringLiteral("QQuickNumberAnimation ConnectButton.qml (visible)")}},
      {kStates[2], {QStringLiteral("vosk::AmbientAnimation ConnectButton.qml (visible)")}},
      {kStates[3], {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state.name);
    QmlScene qml({768, 720});
    QQuickItem* root = qml.load(shellQml(c.state, {768, 720}));
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(900);
    QStringList button = ClockCensus::running(root).filter(QStringLiteral("ConnectButton.qml"));
    button.sort();
    EXPECT_EQ(button, c.expected);
    // Which one: the spin turns the connecting face, the ring ripples the connected halo.
    if (QByteArray(c.state.name) != "error") {
      QQuickItem* button = QmlScene::findByProperty(root, "tourAnchor", QStringLiteral("intro_connect"));
      ASSERT_NE(button, nullptr);
      const double spin = button->property("spin").toDouble(), ring = button->property("ring").toDouble();
      const double breathe = button->property("breathe").toDouble();
      qml.advance(320);
      EXPECT_EQ(button->property("spin").toDouble() != spin, QByteArray(c.state.name) == "connecting");
      EXPECT_EQ(button->property("ring").toDouble() != ring, QByteArray(c.state.name) == "connected");
      EXPECT_EQ(button->property("breathe").toDouble() != breathe, QByteArray(c.state.name) == "disconnected");
    }
  }
}

// Another tab, or the window hidden to the tray: nothing keeps time and the time connected stops
// moving off screen; back on the home tab it is current at once.
TEST_F(HomePage, NothingRunsOnAnotherTabOrInAHiddenWindowAndTheTimeConnectedCatchesUp) {
  ASSERT_NO_FATAL_FAILURE(load());
  QObject* binding = root->property("binding").value<QObject*>();
  QObject* vpn = binding->property("vpn").value<QObject*>();
  QObject* tabs = binding->property("tabs").value<QObject*>();
  vpn->setProperty("status", QStringLiteral("connected"));
  vpn->setProperty("connectedSeconds", 65);
  qml->advance(900);
  EXPECT_NE(visibleText(root, QStringLiteral("01:05")), nullptr);
  EXPECT_FALSE(ClockCensus::running(root).isEmpty()) << "the connected halo ripples";

  QPointer<QQuickItem> label = QmlScene::findByProperty(root, "objectName", QStringLiteral("discLabel"));
  ASSERT_NE(label, nullptr);

  QMetaObject::invokeMethod(tabs, "changeTab", Q_ARG(QVariant, 3));
  qml->advance(600);
  EXPECT_EQ(ClockCensus::running(root).join(QLatin1Char('\n')).toStdString(), "") << "on the profile tab";
  EXPECT_FALSE(label->isVisible());
  vpn->setProperty("connectedSeconds", 66);
  vpn->setProperty("connectedSeconds", 67);
  qml->advance(100);
  EXPECT_EQ(label->property("text").toString(), QStringLiteral("01:05")) << "a hidden label that changed would draw a frame";

  QMetaObject::invokeMethod(tabs, "changeTab", Q_ARG(QVariant, 0));
  qml->advance(600);  // the tab change's own transition
  qml->window.hide();
  qml->advance(100);
  EXPECT_EQ(ClockCensus::running(root).join(QLatin1Char('\n')).toStdString(), "") << "in the hidden window";
  qml->window.show();
  qml->advance(600);
  EXPECT_NE(visibleText(root, QStringLiteral("01:07")), nullptr) << "current again on screen";
  EXPECT_FALSE(ClockCensus::running(root).isEmpty());
}

// The rail: the selected tab shows the filled shape, the others their outline; a change of tab
// fades and grows the new shape in from 0.8 while the old one fades out.
TEST_F(HomePage, TheRailSwapsOutlineAndFilledIconsWithAFadeAndScale) {
  ASSERT_NO_FATAL_FAILURE(load());
  QObject* tabs = root->property("binding").value<QObject*>()->property("tabs").value<QObject*>();
  QList<QQuickItem*> filled, outline;
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    if (item->objectName() == QLatin1String("railIconSelected")) filled << item;
    if (item->objectName() == QLatin1String("railIcon")) outline << item;
    for (QQuickItem* child : item->childItems()) collect(child);
  };
  collect(root);
  ASSERT_EQ(filled.size(), 4);
  ASSERT_EQ(outline.size(), 4);
  auto shows = [](QQuickItem* layer) { return layer->isVisible() && layer->opacity() > 0.99 && layer->scale() > 0.99; };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(shows(filled[i]), i == 0) << i;
    EXPECT_EQ(shows(outline[i]), i != 0) << i;
  }
  EXPECT_NE(filled[1]->property("icon"), outline[1]->childItems().value(0)->property("icon")) << "the globe has its own outline";

  QMetaObject::invokeMethod(tabs, "changeTab", Q_ARG(QVariant, 1));
  qml->advance(112);  // part of the way
  for (QQuickItem* layer : {filled[1], outline[0]}) {  // coming in
    EXPECT_GT(layer->opacity(), 0.05);
    EXPECT_LT(layer->opacity(), 0.99);
    EXPECT_NEAR(layer->scale(), 0.8 + 0.2 * layer->opacity(), 1e-6);
  }
  EXPECT_NEAR(filled[0]->opacity(), 1 - filled[1]->opacity(), 1e-6) << "going out as the other comes in";
  qml->advance(400);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(shows(filled[i]), i == 1) << i;
    EXPECT_EQ(shows(outline[i]), i != 1) << i;
    EXPECT_FALSE(filled[i]->isVisible() && filled[i]->opacity() < 0.01) << "a faded-out layer is not drawn";
  }
  saveSnapshot(qml->render(), QStringLiteral("shell_rail_nodes_light_en_US"));
}
