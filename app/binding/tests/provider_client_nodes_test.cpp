// The nodes tab and the VPN settings screens in the whole client (production bindings, route
// table, QML) against the local provider: the tab's controller joins the shell's route, lists the
// provider's countries and opens one; each settings route shows its screen.
#include "app/binding/tests/client_run_fixture.h"

#include <QQuickItem>

#include "app/foundation/secure_storage.h"
#include "app/nodes/nodes_page_controller.h"
#include "app/nodes/server_list_controller.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/i18n/app_translations.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "app/vpn/vpn_bridge.h"

namespace vosk::test {
namespace {

QQuickItem* findVisible(QQuickItem* item, const std::function<bool(QQuickItem*)>& hit) {
  if (!item->isVisible()) return nullptr;
  if (hit(item)) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findVisible(child, hit)) return found;
  return nullptr;
}

QQuickItem* visibleText(QQuickItem* item, const QString& text) {
  return findVisible(item, [&](QQuickItem* i) { return i->property("text").toString() == text; });
}

class ClientNodesTest : public ClientRunFixture {
 protected:
  // The host's own plugin with the stand-in core answers the VPN channel: the seal key id the
  // node list is fetched with.
  void SetUp() override {
    VpnBridge::forgetSetup();
    vpnHost = std::make_unique<PluginHost>();
    hostMessenger = vpnHost->app();
    ClientRunFixture::SetUp();
  }
  void TearDown() override {
    ClientRunFixture::TearDown();
    vpnHost.reset();
    VpnBridge::forgetSetup();
  }
  std::unique_ptr<PluginHost> vpnHost;

  QString tr(const char* key) { return AppTranslations::instance().tr(QString::fromLatin1(key)); }
  void snapshot(const QString& name) {
    const QString dir = qEnvironmentVariable("VOSK_SNAPSHOT_DIR");
    if (dir.isEmpty()) return;
    detail::spinUntil([] { return false; }, 500);  // the route's slide runs on real time
    QDir().mkpath(dir);
    window->grabWindow().save(dir + "/" + name + ".png");
  }
};

TEST_F(ClientNodesTest, TheNodesTabListsTheProvidersCountries) {
  ASSERT_NO_FATAL_FAILURE(startRemembered());
  auto& registry = ServiceRegistry::instance();
  ASSERT_TRUE(until([&] { return registry.find<ShellTabController>() != nullptr; }));
  registry.find<ShellTabController>()->changeTab(ShellTabController::kNodes);

  // The tab's first visit built its page, whose controller loaded the list.
  NodesPageController* page = nullptr;
  ASSERT_TRUE(until([&] {
    return (page = registry.find<NodesPageController>()) != nullptr && page->status() == PageState::loaded;
  }));
  EXPECT_EQ(page->nodeCount(), 36);
  ASSERT_TRUE(until([&] { return visibleText(window->contentItem(), tr("country.NL")) != nullptr; }));
  EXPECT_EQ(visibleText(window->contentItem(), QStringLiteral("Tokyo 02")), nullptr);

  page->toggleCountry(QStringLiteral("JP"));
  ASSERT_TRUE(until([&] { return visibleText(window->contentItem(), QStringLiteral("Tokyo 02")) != nullptr; }));
  EXPECT_NE(visibleText(window->contentItem(), tr("nodes.ping_group")), nullptr);
  snapshot(QStringLiteral("client_nodes_tab"));

  // A tap on a tile selects its node for the next connect.
  QMetaObject::invokeMethod(page, "switchToId", Q_ARG(qint64, 10));
  ASSERT_TRUE(until([&] { return registry.find<ServerListController>()->selectedNode()->id == 10; }));
}

TEST_F(ClientNodesTest, EachVpnSettingsRouteShowsItsScreen) {
  ASSERT_NO_FATAL_FAILURE(startRemembered());
  const struct {
    const char* path;
    const char* titleKey;
    const char* body;  // a text its screen shows
  } routes[] = {{"/settings/vpn", "vpn_settings.title", "vpn_settings.mixed.port"},
                {"/settings/vpn/direct-domains", "vpn_settings.direct.title", "vpn_settings.direct.empty.title"},
                {"/settings/vpn/per-app", "vpn_settings.perApp.title.whitelist", "vpn_settings.perApp.empty.title"}};
  for (const auto& r : routes) {
    SCOPED_TRACE(r.path);
    AppRoutes::push(QString::fromLatin1(r.path));
    ASSERT_TRUE(until([&] { return route() == QLatin1String(r.path); })) << route().toStdString();
    EXPECT_TRUE(until([&] { return visibleText(window->contentItem(), tr(r.titleKey)) != nullptr; }));
    EXPECT_TRUE(until([&] { return visibleText(window->contentItem(), tr(r.body)) != nullptr; }));
    snapshot(QStringLiteral("client_") + QString::fromLatin1(r.path).mid(1).replace('/', '_'));
    AppRoutes::pop();
    ASSERT_TRUE(until([&] { return route() == "/shell"; })) << route().toStdString();
  }
}

}  // namespace
}  // namespace vosk::test
