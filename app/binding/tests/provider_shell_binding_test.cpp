// The shell route's binding over the real application binding: what the shell page is handed,
// the home view's quick links from the provider's configuration bundle, and the release.
#include <QUrl>

#include "app/binding/app_binding.h"
#include "app/binding/tests/binding_fixture.h"
#include "app/foundation/app_lifecycle.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/shell/home/home_controller.h"
#include "app/shell/home/home_ports.h"
#include "app/shell/home/home_view.h"
#include "app/shell/home/shell_binding.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/vpn/vpn_session_controller.h"

namespace vosk::test {
namespace {

class ShellBindingTest : public BindingFixture {
 protected:
  void SetUp() override { start(AppFlavor::prod); }
};

TEST_F(ShellBindingTest, HandsThePageItsControllersAndRebuildsThemAfterARelease) {
  bind();
  auto& registry = ServiceRegistry::instance();
  AppLifecycle lifecycle;
  auto shell = std::make_unique<ShellBinding>(registry, &lifecycle);
  EXPECT_EQ(registry.find<HomeController>(), nullptr) << "created on first lookup";
  for (const char* name : {"tabs", "home", "view", "vpn", "servers", "vpnSettings", "region", "prober"})
    EXPECT_NE(shell->property(name).value<QObject*>(), nullptr) << name;
  EXPECT_EQ(shell->property("vpn").value<QObject*>(), registry.find<VpnSessionController>());
  ASSERT_NE(registry.find<HomeController>(), nullptr);
  EXPECT_NE(registry.find<SubscriptionFlowsPort>(), nullptr) << "the home controller's renewal reaches the card's flows";

  shell->tabs()->changeTab(2);
  shell->release();
  EXPECT_EQ(registry.find<HomeController>(), nullptr);
  EXPECT_EQ(registry.find<ShellTabController>(), nullptr);
  EXPECT_EQ(registry.find<SubscriptionFlowsPort>(), nullptr);
  EXPECT_EQ(shell->tabs()->index(), 0) << "a new visit starts on the home tab";
  shell.reset();
  EXPECT_EQ(registry.find<ShellTabController>(), nullptr);
}

TEST_F(ShellBindingTest, QuickLinksComeFromTheBundle) {
  // Signed out the bundle request fails and the bundle falls back to its cached copy.
  runTask(local->write(QString::fromLatin1(AppConfigBundleService::kCacheKey),
                       QStringLiteral(R"({"app.connection.quick_links":"[{\"name\":\"Status\",\"url\":\"https://status.vosk.test\"},)"
                                      R"({\"url\":\"file:///C:/Windows/notepad.exe\",\"name\":\"Local\"},\"x\"]"})")));
  bind();
  ShellBinding shell(ServiceRegistry::instance());
  HomeView* view = shell.view();
  auto* bundle = ServiceRegistry::instance().find<AppConfigBundleService>();
  ASSERT_NE(bundle, nullptr);
  runTask(bundle->refresh());
  const QVariantList links = view->quickLinks();
  ASSERT_EQ(links.size(), 2);
  EXPECT_EQ(links[0].toMap().value("name").toString(), "Status");
  // Listed as configured, but a link that is not http(s) never reaches the browser.
  EXPECT_FALSE(view->openQuickLink(links[1].toMap().value("url").toString()));
}

TEST_F(ShellBindingTest, QuickLinkIconsStayOnTheLoopback) {
  LoopbackSettings settings;  // as the client runs point the client
  ASSERT_TRUE(settings.apply(server, dirs.root()));
  bind();
  ShellBinding shell(ServiceRegistry::instance());
  auto* bundle = ServiceRegistry::instance().find<AppConfigBundleService>();
  ASSERT_NE(bundle, nullptr);
  runTask(bundle->refresh());
  const QVariantList links = shell.view()->quickLinks();
  ASSERT_FALSE(links.isEmpty());
  // A client under test never asks a public favicon service.
  for (const QVariant& link : links)
    EXPECT_EQ(QUrl(link.toMap().value("iconUrl").toString()).host(), "127.0.0.1")
        << link.toMap().value("iconUrl").toString().toStdString();
}

}  // namespace
}  // namespace vosk::test
