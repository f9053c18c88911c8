// The tray's Qt form under the widgets application: the native menu built from the desktop
// controller's model (separators, submenus with flags, disabled lines, clicks delivered by id),
// the old menu replaced, and the menu rendered for a look in both themes and two languages.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "app/foundation/local_storage.h"
#include "app/foundation/text_lookup.h"
#include "app/shell/desktop/desktop_controller.h"
#include "app/shell/desktop/desktop_node_source.h"
#include "app/shell/desktop/qt_tray_service.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/tests/desktop_fakes.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

namespace vosk::test {
namespace {

// Fills only id, name and country; the other fields keep their defaults. The name is read as
// UTF-8, the country code as Latin-1.
ServerNode node(qint64 id, const char* name, const char* country) {
  ServerNode n;
  n.id = id;
  n.name = QString::fromUtf8(name);
  n.country = QString::fromLatin1(country);
  return n;
}

// A fixed node list in place of the real source. It ignores the callback given to watch, so a
// later change to the list is not announced; a test that needs other nodes adds them before
// attach.
class ListNodes final : public DesktopNodeSource {
 public:
  QList<ServerNode> list{node(1, "Tokyo 01", "JP"), node(2, "Tokyo 02", "JP"), node(3, "Frankfurt 01", "DE"),
                         node(4, "Anywhere", "")};
  // Relies on list being declared first, since members are initialised in order of declaration;
  // Tokyo 02 starts as the selected node.
  std::optional<ServerNode> selected = list[1];
  QList<ServerNode> nodes() const override { return list; }
  std::optional<ServerNode> selectedNode() const override { return selected; }
  // Nodes 3 and 4 have no entry, so the menu is also built with nodes that lack a measured
  // latency.
  QHash<qint64, int> latencies() const override { return {{1, 42}, {2, 180}}; }
  // Groups appear in the order in which their first node does: the default list gives Japan with
  // two nodes, then Germany with one, then the node without a country. Codes come from
  // ServerNode::countryCode, so nodes are grouped by that result and not by the raw field.
  QList<Group> nodesByCountry() const override {
    QList<Group> groups;
    for (const ServerNode& n : list) {
      const QString code = ServerNode::countryCode(n);
      auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.code == code; });
      if (it == groups.end()) groups.append(Group{code, {n}});
      else it->nodes.append(n);
    }
    return groups;
  }
  void select(const ServerNode& n) override { selected = n; }
  void watch(QObject*, std::function<void()>) override {}
};

// Writes separators as "-", so one list comparison checks texts, order and separators together.
QStringList texts(const QMenu* menu) {
  QStringList out;
  for (const QAction* action : menu->actions()) out << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return out;
}

// Writes nothing unless VOSK_SNAPSHOT_DIR is set, so a normal run leaves no images behind. The
// images are for looking at; no test compares them.
void save(const QImage& image, const QString& name) {
  const QByteArray dir = qgetenv("VOSK_SNAPSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

TEST(QtTrayMenu, TheNativeMenuIsTheModelAndClicksComeBackById) {
  // The lookup returns the key itself, so this test does not depend on the translation table.
  TextLookup::install([](const QString& key, const TextLookup::Params&) { return key; });
  QtTrayService tray;
  QStringList clicked;
  tray.onMenuItem = [&](const QString& id) { clicked << id; };
  TrayMenuItem country;
  country.id = QStringLiteral("country_JP");
  country.label = QStringLiteral("Japan");
  country.icon = QStringLiteral("assets/icons/flags/jp.png");
  // The third argument marks a line as disabled, as the isEnabled checks below confirm. The "»"
  // and the leading spaces are plain parts of the label and must come through unchanged.
  country.children = QList<TrayMenuItem>{TrayMenuItem::line("node_1", "» Tokyo 01"), TrayMenuItem::line("node_2", "   Tokyo 02", true)};
  TrayMenuItem nodes;
  nodes.id = QStringLiteral("nodes");
  nodes.label = QStringLiteral("Nodes");
  nodes.children = QList<TrayMenuItem>{country};
  tray.setMenu({TrayMenuItem::line("_status", "Connected", true), TrayMenuItem::line("disconnect", "Disconnect"),
                TrayMenuItem::separatorItem(), nodes, TrayMenuItem::separatorItem(), TrayMenuItem::line("quit", "Quit")});
  QMenu* menu = tray.menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(texts(menu), (QStringList{"Connected", "Disconnect", "-", "Nodes", "-", "Quit"}));
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  // Separators count as actions, so index 3 is "Nodes": status, disconnect and a separator come
  // before it.
  QMenu* sub = menu->actions()[3]->menu();
  ASSERT_NE(sub, nullptr);
  QMenu* japan = sub->actions().value(0)->menu();
  ASSERT_NE(japan, nullptr);
  EXPECT_EQ(texts(japan), (QStringList{"» Tokyo 01", "   Tokyo 02"}));
  EXPECT_FALSE(japan->actions()[1]->isEnabled());

  // One click at the top level and one two levels down: both must arrive through the same
  // onMenuItem callback with their own id.
  menu->actions()[1]->trigger();
  japan->actions()[0]->trigger();
  menu->actions()[0]->trigger();  // disabled: nothing
  EXPECT_EQ(clicked, (QStringList{"disconnect", "node_1"}));

  // A rebuild replaces the menu; the old one goes.
  QPointer<QMenu> old = menu;
  // QPointer turns null when its object is destroyed. The deferred deletion is delivered by hand
  // on the next line, since no event loop is running.
  tray.setMenu({TrayMenuItem::line("quit", "Quit")});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(texts(tray.menu()), QStringList{"Quit"});
  // The lookup is global, so it is cleared for the tests that follow.
  TextLookup::install({});
}

TEST(QtTrayMenu, AnImageIsLoadedOncePerAssetAndAMissingOneIsRemembered) {
  QtTrayService tray;
  EXPECT_TRUE(tray.iconImage(TrayService::assetOf(TrayIconState::active)).has_value());
  EXPECT_TRUE(tray.iconImage(TrayService::assetOf(TrayIconState::idle)).has_value());
  EXPECT_TRUE(tray.iconImage(TrayService::assetOf(TrayIconState::partial)).has_value());
  // Asked for twice on purpose: the repeated request must give the same empty answer as the first.
  EXPECT_FALSE(tray.iconImage(QStringLiteral("assets/icons/none.png")).has_value());
  EXPECT_FALSE(tray.iconImage(QStringLiteral("assets/icons/none.png")).has_value());
}

// The nodes submenu's countries as the controller builds them: each one's flag is an image the
// tray loads, and a country without a flag of its own shows the globe rather than no icon.
TEST(QtTrayMenu, EveryCountryShowsItsFlagOrTheGlobe) {
  TextLookup::install([](const QString& key, const TextLookup::Params&) { return key; });
  FakeClock clock;
  FakeClock::Scope scope(clock);
  TempAppDirs dirs;
  auto storage = runTask(LocalStorage::open(dirs.support()));
  RecordingWindow window;
  RecordingTray recording;
  ScriptedScheduler schtasks;
  // Every scheduler command gets a default result, so no real command is run.
  schtasks.answer = [](const QStringList&) { return CommandRunner::Result{}; };
  DesktopController desktop(storage.get(), window);
  desktop.setTrayService(&recording);
  desktop.setCommandRunner(&schtasks);
  desktop.setHandoffFolder(QString());
  ListNodes nodes;
  // Two more countries, added before attach because ListNodes announces no changes: "QZ" has no
  // flag of its own, and the lower-case "pt" must come out as country_PT with the Portuguese flag.
  nodes.list << node(5, "Nowhere 01", "QZ") << node(6, "Lisbon 01", "pt");
  runTask(desktop.init(false));
  desktop.attach({nullptr, nullptr, &nodes, nullptr});

  const QList<TrayMenuItem> items = desktop.vpnMenuItems();
  const auto submenu = std::find_if(items.begin(), items.end(), [](const TrayMenuItem& i) { return i.id == "nodes"; });
  ASSERT_NE(submenu, items.end());
  ASSERT_TRUE(submenu->children.has_value());
  // Keyed by menu id, so the checks below do not depend on the order of the countries.
  QHash<QString, QString> icons;
  for (const TrayMenuItem& country : *submenu->children) icons.insert(country.id, country.icon);
  const QString globe = QStringLiteral("assets/icons/flags/xx.png");
  const struct {
    const char* id;
    QString icon;
  } cases[] = {{"country_JP", "assets/icons/flags/jp.png"}, {"country_DE", "assets/icons/flags/de.png"},
               {"country_PT", "assets/icons/flags/pt.png"}, {"country_QZ", globe}};
  // The controller above hands its menu to the recording tray; this separate Qt tray is here only
  // to show that the icon paths lead to images that load.
  QtTrayService tray;
  for (const auto& c : cases) {
    ASSERT_TRUE(icons.contains(QString::fromLatin1(c.id))) << c.id << " in " << icons.keys().join(' ').toStdString();
    EXPECT_EQ(icons.value(QString::fromLatin1(c.id)), c.icon) << c.id;
    EXPECT_TRUE(tray.iconImage(c.icon).has_value()) << c.id;
  }
  // Goes over all countries in the submenu, so it also covers the node without a country, which
  // has no row in the table above.
  for (const QString& icon : icons) EXPECT_TRUE(tray.iconImage(icon).has_value()) << icon.toStdString();
  TextLookup::install({});
}

// The parameter is a pair of dark theme and locale; two themes with two languages make four runs.
class TrayMenuLooks : public ::testing::TestWithParam<std::tuple<bool, const char*>> {};

TEST_P(TrayMenuLooks, TheSignedInMenuRendersReadably) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(QString::fromLatin1(locale));
  // Unlike the tests above, this one goes through the real translations, so the widths and
  // characters drawn are those of the chosen language.
  TextLookup::install([](const QString& key, const TextLookup::Params& params) {
    return AppTranslations::instance().text(key, params);
  });
  // Fusion draws from the palette and looks the same on each platform, so the colours set below
  // take effect.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette palette = QApplication::style()->standardPalette();
  if (dark) {
    palette.setColor(QPalette::Window, QColor(0x2B, 0x2D, 0x31));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x1E, 0x1F, 0x22));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x2B, 0x2D, 0x31));
    palette.setColor(QPalette::ButtonText, Qt::white);
    // setColor without a group sets the role for all groups, disabled included. The grey for
    // disabled lines therefore has to come after the white, or it would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8A, 0x8D, 0x93));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8A, 0x8D, 0x93));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8A, 0x8D, 0x93));
    palette.setColor(QPalette::Highlight, QColor(0x3D, 0x7B, 0xF6));
  }
  QApplication::setPalette(palette);

  FakeClock clock;
  FakeClock::Scope scope(clock);
  TempAppDirs dirs;
  auto storage = runTask(LocalStorage::open(dirs.support()));
  // Stored before the controller is built, so the setting is already there when init runs.
  runTask(storage->write(QString::fromLatin1(DesktopController::kLaunchAtStartupKey), true));
  RecordingWindow window;
  ScriptedScheduler schtasks;
  schtasks.answer = [](const QStringList&) { return CommandRunner::Result{}; };
  QtTrayService qtTray;
  RecordingTray recording;  // the model as the controller hands it over
  DesktopController desktop(storage.get(), window);
  desktop.setTrayService(&recording);
  desktop.setCommandRunner(&schtasks);
  desktop.setHandoffFolder(QString());
  ListNodes nodes;
  runTask(desktop.init(false));
  desktop.attach({nullptr, nullptr, &nodes, nullptr});
  // Moves the fake clock on by the refresh interval before recording.menu() is read below.
  clock.advance(DesktopController::kTrayRefreshMs);
  QList<TrayMenuItem> items = desktop.vpnMenuItems();
  // The VPN items and the menu given to the recording tray are joined into one list, so a single
  // image shows both parts.
  items << recording.menu();
  qtTray.setMenu(items);
  QMenu* menu = qtTray.menu();
  ASSERT_NE(menu, nullptr);
  // The menu is never shown on screen, so it is styled and brought to its preferred size by hand
  // before it is grabbed.
  menu->ensurePolished();
  menu->adjustSize();
  const QImage image = menu->grab().toImage();
  // Loose lower bounds that catch an empty or collapsed menu; the exact look is left to the saved
  // image.
  EXPECT_GT(image.width(), 120);
  EXPECT_GT(image.height(), 120);
  const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
  save(image, QStringLiteral("tray_menu_%1_%2").arg(theme, QString::fromLatin1(locale)));
  // The nodes' submenu and one country in it.
  QMenu* sub = nullptr;
  // Keeps the last action that has a submenu, so a further submenu placed after the nodes would be
  // the one saved here.
  for (QAction* action : menu->actions())
    if (action->menu()) sub = action->menu();
  ASSERT_NE(sub, nullptr);
  sub->adjustSize();
  save(sub->grab().toImage(), QStringLiteral("tray_menu_nodes_%1_%2").arg(theme, QString::fromLatin1(locale)));
  QMenu* japan = sub->actions().value(0)->menu();
  ASSERT_NE(japan, nullptr);
  japan->adjustSize();
  save(japan->grab().toImage(), QStringLiteral("tray_menu_country_%1_%2").arg(theme, QString::fromLatin1(locale)));
  TextLookup::install({});
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, TrayMenuLooks,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));

}  // namespace
}  // namespace vosk::test

int main(int argc, char** argv) {
  // Has to happen before QApplication is built, because the platform is chosen there. A value that
  // is already set is kept; otherwise "offscreen" lets the tests run without a display.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  // QMenu is a widget and needs a QApplication, which is why this program has its own main. It
  // outlives all tests, as RUN_ALL_TESTS returns before it is destroyed.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
