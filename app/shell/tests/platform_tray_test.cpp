// The tray over the platform's own icon and native menus (a stand-in platform here): the menu the
// user sees is the desktop controller's model (separators, submenus with flags, disabled lines),
// choices and clicks come back, a menu replaced while it is open waits for it to close, and
// without a tray the service says so.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include "app/foundation/local_storage.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/text_lookup.h"
#include "app/shell/desktop/desktop_controller.h"
#include "app/shell/desktop/desktop_node_source.h"
#include "app/shell/desktop/platform_tray_service.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/tests/desktop_fakes.h"
#include "app/shell/tests/platform_tray_fakes.h"
#include "test_support/fake_clock.h"
#include "test_support/memory_secret_store.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

namespace vosk::test {
namespace {

ServerNode node(qint64 id, const char* name, const char* country) {
  ServerNode n;
  n.id = id;
  n.name = QString::fromUtf8(name);
  n.country = QString::fromLatin1(country);
  return n;
}

class ListNodes final : public DesktopNodeSource {
 public:
  QList<ServerNode> list{node(1, "Tokyo 01", "JP"), node(2, "Tokyo 02", "JP"), node(3, "Frankfurt 01", "DE"),
                         node(4, "Anywhere", "")};
  std::optional<ServerNode> selected = list[1];
  QList<ServerNode> nodes() const override { return list; }
  std::optional<ServerNode> selectedNode() const override { return selected; }
  QHash<qint64, int> latencies() const override { return {{1, 42}, {2, 180}}; }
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

// A tray over a stand-in platform icon it made itself.
struct TrayOnFakePlatform {
  QPointer<FakePlatformTrayIcon> icon;
  bool available = true;
  int made = 0;
  PlatformTrayService tray{[this]() -> QPlatformSystemTrayIcon* {
    ++made;
    auto* made = new FakePlatformTrayIcon;
    made->available = available;
    icon = made;
    return made;
  }};
  QStringList chosen;
  int clicks = 0;

  TrayOnFakePlatform() {
    tray.onMenuItem = [this](const QString& id) { chosen << id; };
    tray.onClick = [this] { ++clicks; };
  }
  FakePlatformMenu* menu() const { return icon ? icon->shownMenu() : nullptr; }
};

QList<TrayMenuItem> connectedMenu() {
  TrayMenuItem country;
  country.id = QStringLiteral("country_JP");
  country.label = QStringLiteral("Japan");
  country.icon = QStringLiteral("assets/icons/flags/jp.png");
  country.children = QList<TrayMenuItem>{TrayMenuItem::line("node_1", "» Tokyo 01"),
                                         TrayMenuItem::line("node_2", "   Tokyo 02", true),
                                         TrayMenuItem::line("node_3", "R&D 03")};
  TrayMenuItem nodes;
  nodes.id = QStringLiteral("nodes");
  nodes.label = QStringLiteral("Nodes");
  nodes.children = QList<TrayMenuItem>{country};
  return {TrayMenuItem::line("_status", "Connected", true), TrayMenuItem::line("disconnect", "Disconnect"),
          TrayMenuItem::separatorItem(), nodes, TrayMenuItem::separatorItem(), TrayMenuItem::line("quit", "Quit")};
}

void deliverQueued() { QCoreApplication::sendPostedEvents(); }

TEST(PlatformTray, TheNativeMenuIsTheModelAndChoicesComeBackById) {
  TrayOnFakePlatform t;
  t.tray.setMenu(connectedMenu());  // before the icon: kept for it
  t.tray.install();
  ASSERT_NE(t.icon, nullptr);
  EXPECT_EQ(t.icon->inits, 1);
  FakePlatformMenu* menu = t.menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->texts(), (QStringList{"Connected", "Disconnect", "-", "Nodes", "-", "Quit"}));
  EXPECT_FALSE(menu->item("Connected")->enabled);
  EXPECT_TRUE(menu->item("Disconnect")->enabled);
  FakePlatformMenu* nodes = menu->item("Nodes")->submenu;
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(nodes->texts(), QStringList{"Japan"});
  FakePlatformMenuItem* japanItem = nodes->item("Japan");
  EXPECT_FALSE(japanItem->icon.isNull());  // the flag
  ASSERT_NE(japanItem->submenu, nullptr);
  FakePlatformMenu* japan = japanItem->submenu;
  // A "&" in a name is shown, not taken for a mnemonic.
  EXPECT_EQ(japan->texts(), (QStringList{"» Tokyo 01", "   Tokyo 02", "R&&D 03"}));
  EXPECT_FALSE(japan->item("   Tokyo 02")->enabled);

  EXPECT_TRUE(menu->item("Disconnect")->click());
  EXPECT_TRUE(japan->item("» Tokyo 01")->click());
  EXPECT_FALSE(japan->item("   Tokyo 02")->click());
  EXPECT_TRUE(menu->item("Connected")->enabled || !menu->item("Connected")->click());
  EXPECT_TRUE(t.chosen.isEmpty());  // from the event loop, not inside the platform's report
  deliverQueued();
  EXPECT_EQ(t.chosen, (QStringList{"disconnect", "node_1"}));

  // The icon's clicks: a right click is the platform's menu, every other one shows the window.
  const struct {
    QPlatformSystemTrayIcon::ActivationReason reason;
    int clicks;
  } cases[] = {{QPlatformSystemTrayIcon::Trigger, 1}, {QPlatformSystemTrayIcon::DoubleClick, 1},
               {QPlatformSystemTrayIcon::Context, 0}, {QPlatformSystemTrayIcon::MiddleClick, 1}};
  for (const auto& c : cases) {
    t.clicks = 0;
    emit t.icon->activated(c.reason);
    EXPECT_EQ(t.clicks, c.clicks) << c.reason;
  }
}

TEST(PlatformTray, TheIconShowsEachStateAndTheTooltip) {
  TrayOnFakePlatform t;
  t.tray.setIconAsset(TrayIconState::active);  // nothing before the icon
  t.tray.install();
  t.tray.install();  // once
  EXPECT_EQ(t.made, 1);
  ASSERT_NE(t.icon, nullptr);
  QList<qint64> keys;
  for (TrayIconState state : {TrayIconState::idle, TrayIconState::partial, TrayIconState::active}) {
    t.tray.setIconAsset(state);
    ASSERT_FALSE(t.icon->icons.isEmpty());
    EXPECT_FALSE(t.icon->icons.last().isNull());
    keys << t.icon->icons.last().cacheKey();
  }
  EXPECT_EQ(QSet<qint64>(keys.begin(), keys.end()).size(), 3);  // a picture of its own per state
  t.tray.setIconAsset(TrayIconState::idle);
  EXPECT_EQ(t.icon->icons.last().cacheKey(), keys[0]);  // loaded once
  t.tray.setTooltip(QStringLiteral("VoskVPN · Connected"));
  EXPECT_EQ(t.icon->tooltip, "VoskVPN · Connected");

  t.tray.setMenu(connectedMenu());
  QPointer<FakePlatformMenu> menu = t.menu();
  ASSERT_FALSE(menu.isNull());
  QPointer<FakePlatformMenu> nodes = menu->item("Nodes")->submenu;
  t.tray.dispose();
  EXPECT_EQ(t.icon, nullptr);  // cleaned up and gone, with its menus
  EXPECT_TRUE(menu.isNull());
  EXPECT_TRUE(nodes.isNull());
  t.tray.dispose();
}

TEST(PlatformTray, WithoutATrayInstallFailsAndKeepsNothing) {
  for (bool madeButUnavailable : {false, true}) {
    PlatformTrayService tray([&]() -> QPlatformSystemTrayIcon* {
      if (!madeButUnavailable) return nullptr;
      auto* icon = new FakePlatformTrayIcon;
      icon->available = false;
      return icon;
    });
    try {
      tray.install();
      ADD_FAILURE() << "installed without a tray";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "no system tray on this display");
    }
    tray.setMenu(connectedMenu());
    tray.setTooltip(QStringLiteral("x"));
    tray.setIconAsset(TrayIconState::idle);
    tray.dispose();
  }
  // The running client's own platform (offscreen here) has none either.
  PlatformTrayService platform;
  EXPECT_THROW(platform.install(), std::runtime_error);
}

// A new menu arrives while the old one is open (the tray's refresh runs inside Windows' modal
// menu loop): the open one stays whole, a choice made in it still arrives, and the new one goes
// into the same native menu once it has closed.
TEST(PlatformTray, AMenuReplacedWhileOpenWaitsForItToClose) {
  TrayOnFakePlatform t;
  t.tray.setHoldMenuWhileOpen(true);
  t.tray.install();
  t.tray.setMenu(connectedMenu());
  FakePlatformMenu* menu = t.menu();
  ASSERT_NE(menu, nullptr);
  QPointer<FakePlatformMenu> nodes = menu->item("Nodes")->submenu;
  menu->open();
  t.tray.setMenu({TrayMenuItem::line("connect", "Connect"), TrayMenuItem::line("quit", "Quit")});
  t.tray.setMenu({TrayMenuItem::line("connect", "Connect"), TrayMenuItem::separatorItem(),
                  TrayMenuItem::line("quit", "Quit")});
  EXPECT_EQ(menu->texts(), (QStringList{"Connected", "Disconnect", "-", "Nodes", "-", "Quit"}));
  ASSERT_FALSE(nodes.isNull());
  EXPECT_TRUE(nodes->item("Japan")->submenu->item("» Tokyo 01")->click());
  menu->close();
  deliverQueued();
  EXPECT_EQ(t.chosen, QStringList{"node_1"});
  EXPECT_EQ(t.menu(), menu);  // the same native menu, refilled
  EXPECT_EQ(menu->texts(), (QStringList{"Connect", "-", "Quit"}));
  EXPECT_TRUE(nodes.isNull());

  // Closed: a new one goes in at once, also from a choice's own handler.
  t.tray.onMenuItem = [&](const QString& id) {
    t.chosen << id;
    t.tray.setMenu({TrayMenuItem::line("disconnect", "Disconnect")});
  };
  EXPECT_TRUE(menu->item("Connect")->click());
  deliverQueued();
  EXPECT_EQ(menu->texts(), QStringList{"Disconnect"});
  EXPECT_EQ(t.chosen.last(), "connect");

  // Where the platform takes updates while open, nothing waits.
  TrayOnFakePlatform live;
  live.tray.setHoldMenuWhileOpen(false);
  live.tray.install();
  live.tray.setMenu(connectedMenu());
  live.menu()->open();
  live.tray.setMenu({TrayMenuItem::line("quit", "Quit")});
  EXPECT_EQ(live.menu()->texts(), QStringList{"Quit"});
}

TEST(PlatformTray, AnImageIsLoadedOncePerAssetAndAMissingOneIsRemembered) {
  PlatformTrayService tray;
  EXPECT_TRUE(tray.iconImage(TrayService::assetOf(TrayIconState::active)).has_value());
  EXPECT_TRUE(tray.iconImage(TrayService::assetOf(TrayIconState::idle)).has_value());
  EXPECT_TRUE(tray.iconImage(TrayService::assetOf(TrayIconState::partial)).has_value());
  EXPECT_FALSE(tray.iconImage(QStringLiteral("assets/icons/none.png")).has_value());
  EXPECT_FALSE(tray.iconImage(QStringLiteral("assets/icons/none.png")).has_value());
}

// The nodes submenu's countries as the controller builds them: each one's flag is an image the
// tray loads, and a country without a flag of its own shows the globe rather than no icon.
TEST(PlatformTray, EveryCountryShowsItsFlagOrTheGlobe) {
  TextLookup::install([](const QString& key, const TextLookup::Params&) { return key; });
  FakeClock clock;
  FakeClock::Scope scope(clock);
  TempAppDirs dirs;
  auto storage = runTask(LocalStorage::open(dirs.support()));
  RecordingWindow window;
  RecordingTray recording;
  ScriptedScheduler schtasks;
  schtasks.answer = [](const QStringList&) { return CommandRunner::Result{}; };
  DesktopController desktop(storage.get(), window);
  desktop.setTrayService(&recording);
  desktop.setCommandRunner(&schtasks);
  desktop.setHandoffFolder(QString());
  ListNodes nodes;
  nodes.list << node(5, "Nowhere 01", "QZ") << node(6, "Lisbon 01", "pt");
  runTask(desktop.init(false));
  desktop.attach({nullptr, nullptr, &nodes, nullptr});

  const QList<TrayMenuItem> items = desktop.vpnMenuItems();
  const auto submenu = std::find_if(items.begin(), items.end(), [](const TrayMenuItem& i) { return i.id == "nodes"; });
  ASSERT_NE(submenu, items.end());
  ASSERT_TRUE(submenu->children.has_value());
  QHash<QString, QString> icons;
  for (const TrayMenuItem& country : *submenu->children) icons.insert(country.id, country.icon);
  const QString globe = QStringLiteral("assets/icons/flags/xx.png");
  const struct {
    const char* id;
    QString icon;
  } cases[] = {{"country_JP", "assets/icons/flags/jp.png"}, {"country_DE", "assets/icons/flags/de.png"},
               {"country_PT", "assets/icons/flags/pt.png"}, {"country_QZ", globe}};
  PlatformTrayService tray;
  for (const auto& c : cases) {
    ASSERT_TRUE(icons.contains(QString::fromLatin1(c.id))) << c.id << " in " << icons.keys().join(' ').toStdString();
    EXPECT_EQ(icons.value(QString::fromLatin1(c.id)), c.icon) << c.id;
    EXPECT_TRUE(tray.iconImage(c.icon).has_value()) << c.id;
  }
  for (const QString& icon : icons) EXPECT_TRUE(tray.iconImage(icon).has_value()) << icon.toStdString();
  TextLookup::install({});
}

// The signed-in menu as the desktop controller hands it to the platform, in two languages: every
// line is translated text, every country carries its flag, and a choice reaches the controller.
class PlatformTrayLanguages : public ::testing::TestWithParam<const char*> {};

TEST_P(PlatformTrayLanguages, TheControllersMenuReachesThePlatformTranslated) {
  const QString locale = QString::fromLatin1(GetParam());
  AppTranslations::instance().setLocale(locale);
  TextLookup::install([](const QString& key, const TextLookup::Params& params) {
    return AppTranslations::instance().text(key, params);
  });
  FakeClock clock;
  FakeClock::Scope scope(clock);
  TempAppDirs dirs;
  auto storage = runTask(LocalStorage::open(dirs.support()));
  RecordingWindow window;
  ScriptedScheduler schtasks;
  schtasks.answer = [](const QStringList&) { return CommandRunner::Result{}; };
  TrayOnFakePlatform t;
  DesktopController desktop(storage.get(), window);
  desktop.setTrayService(&t.tray);
  desktop.setCommandRunner(&schtasks);
  desktop.setHandoffFolder(QString());
  ListNodes nodes;
  MemorySecretStore secrets;
  SessionController session(&secrets);
  session.setLoggedIn(true);
  runTask(desktop.init(false));
  desktop.attach({&session, nullptr, &nodes, nullptr});
  clock.advance(DesktopController::kTrayRefreshMs);

  ASSERT_NE(t.icon, nullptr);
  EXPECT_FALSE(t.icon->icons.isEmpty());
  EXPECT_FALSE(t.icon->tooltip.isEmpty());
  FakePlatformMenu* menu = t.menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->items.isEmpty());
  std::function<void(FakePlatformMenu*)> check = [&](FakePlatformMenu* m) {
    for (FakePlatformMenuItem* item : m->items) {
      if (item->separator) continue;
      EXPECT_FALSE(item->text.trimmed().isEmpty());
      // A key that found no text reads as its dotted name.
      EXPECT_FALSE(QRegularExpression(QStringLiteral("^[a-z_]+\\.[a-z_.]+")).match(item->text).hasMatch())
          << item->text.toStdString();
      if (item->submenu) check(item->submenu);
    }
  };
  check(menu);
  FakePlatformMenu* countries = nullptr;
  for (FakePlatformMenuItem* item : menu->items)
    if (item->submenu) countries = item->submenu;
  ASSERT_NE(countries, nullptr);
  ASSERT_EQ(countries->items.size(), 3);  // Japan, Germany and the node without a country
  for (FakePlatformMenuItem* country : countries->items) EXPECT_FALSE(country->icon.isNull()) << country->text.toStdString();

  // A node picked in the menu becomes the selection.
  FakePlatformMenuItem* frankfurt = nullptr;
  for (FakePlatformMenuItem* country : countries->items)
    for (FakePlatformMenuItem* n : country->submenu->items)
      if (n->text.contains(QStringLiteral("Frankfurt 01"))) frankfurt = n;
  ASSERT_NE(frankfurt, nullptr);
  EXPECT_TRUE(frankfurt->click());
  deliverQueued();
  clock.advance(0);
  ASSERT_TRUE(nodes.selected.has_value());
  EXPECT_EQ(nodes.selected->id, 3);
  TextLookup::install({});
}

INSTANTIATE_TEST_SUITE_P(Languages, PlatformTrayLanguages, ::testing::Values("zh_CN", "en_US"));

}  // namespace
}  // namespace vosk::test
