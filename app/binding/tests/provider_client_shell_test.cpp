// The whole client with a remembered session: the boot leads to the signed-in shell, whose home
// tab loads the user's data and shows the connect button over the server list.
#include "app/binding/tests/client_run_fixture.h"

#include <QQuickItem>

#include "app/foundation/secure_storage.h"
#include "app/foundation/session_controller.h"
#include "app/service/data/user_service.h"
#include "app/service/home_controller.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/i18n/app_translations.h"

namespace vosk::test {
namespace {

using ClientShellTest = ClientRunFixture;

QQuickItem* visibleText(QQuickItem* item, const QString& text) {
  if (!item->isVisible()) return nullptr;
  if (item->property("text").toString() == text) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* hit = visibleText(child, text)) return hit;
  return nullptr;
}

TEST_F(ClientShellTest, ARememberedSessionGoesStraightToTheHomeTab) {
  ASSERT_NO_FATAL_FAILURE(bootToSignIn());
  // A sign-in remembered from an earlier run (the stand-in accepts any token for the demo user).
  runTask(ServiceRegistry::instance().find<SecureStorage>()->saveToken(QStringLiteral("tok-remembered")));

  relaunch();
  ASSERT_TRUE(until([&] { return route() == "/shell"; })) << route().toStdString();
  auto& registry = ServiceRegistry::instance();
  ASSERT_TRUE(until([&] { return registry.find<HomeController>() != nullptr; }));
  EXPECT_TRUE(SessionController::isLoggedIn());
  EXPECT_EQ(registry.find<ShellTabController>()->index(), 0);

  // The home tab shows the connect button's idle label and the user's data arrived.
  const QString idle = AppTranslations::instance().tr(QStringLiteral("connect.status.idle"));
  ASSERT_TRUE(until([&] { return visibleText(window->contentItem(), idle) != nullptr; }));
  ASSERT_TRUE(until([&] { return registry.find<UserService>()->subscription() != nullptr; }));
  EXPECT_FALSE(registry.find<HomeController>()->isFirstLoad());

  const QString dir = qEnvironmentVariable("VOSK_SNAPSHOT_DIR");
  if (!dir.isEmpty()) {
    detail::spinUntil([] { return false; }, 800);  // the route's fade-in runs on real time
    QDir().mkpath(dir);
    window->grabWindow().save(dir + QStringLiteral("/client_shell_home.png"));
  }

  // The profile tab shows the account screens' profile page with the signed-in user's e-mail.
  registry.find<ShellTabController>()->changeTab(3);
  ASSERT_TRUE(until([&] { return visibleText(window->contentItem(), QStringLiteral("demo@vosk.test")) != nullptr; }));
  if (!dir.isEmpty()) {
    detail::spinUntil([] { return false; }, 400);
    window->grabWindow().save(dir + QStringLiteral("/client_shell_profile.png"));
  }
}

}  // namespace
}  // namespace vosk::test
