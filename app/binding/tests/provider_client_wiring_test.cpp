// The running client's wiring: every type that the client's code looks up in the dependency
// container is registered by the production binding, by a route's binding or by the bootstrap
// at some point of a run that goes through the boot, the sign-in screen, every tab and every
// route. A port that nothing registers is a feature that silently does nothing.
#include "app/binding/tests/client_run_fixture.h"

#include <cxxabi.h>

#include <QRegularExpression>
#include <cstdlib>
#include <map>
#include <set>

#include "app/foundation/session_ports.h"
#include "app/service/data/account_ports.h"
#include "app/shell/home/home_ports.h"
#include "app/shell/home/store_subscriptions.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/store/store_purchase_port.h"
#include "app/store/store_purchases.h"

namespace vosk::test {
namespace {

std::string readable(const std::type_index& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  std::free(name);
  return out;
}

// Looked up by code that is here already, registered by a part that is not: each names why.
// A type leaves this list as soon as something registers it (the test says so).
const std::map<std::type_index, const char*>& notRegisteredInThisBuild() {
  static const std::map<std::type_index, const char*> types{
      {typeid(AccountResetAt<AccountResetSlot::storeController>), "app-store builds only, never the Windows direct build"},
      {typeid(StoreSubscriptions), "the app stores' subscription purchases"},
      {typeid(StorePurchasePort), "the app stores' in-app purchase"},
      {typeid(StorePurchases), "the app stores' in-app purchase (the store channel's balance top-ups)"},
  };
  return types;
}

class ClientWiringTest : public ClientRunFixture {};

TEST_F(ClientWiringTest, EveryTypeTheClientLooksUpIsRegisteredDuringARun) {
  // The boot and the sign-in screen, then the next run with the sign-in remembered.
  ASSERT_NO_FATAL_FAILURE(startRemembered());
  auto& registry = ServiceRegistry::instance();

  // Every tab, then every route the table knows above the shell, each popped again.
  ASSERT_TRUE(until([&] { return registry.find<ShellTabController>() != nullptr; }));
  for (int tab = 0; tab < ShellTabController::kTabCount; ++tab) {
    registry.find<ShellTabController>()->changeTab(tab);
    until([] { return false; }, 300);
  }
  registry.find<ShellTabController>()->changeTab(ShellTabController::kHome);
  const std::set<QString> entered{AppRoutes::kSplash, AppRoutes::kUnknown, AppRoutes::kOnboarding, AppRoutes::kLogin,
                                  AppRoutes::kShell};
  for (const RouteEntry& entry : AppRoutes::table()) {
    if (entered.count(entry.name)) continue;
    QString path = entry.name;
    path.replace(QRegularExpression(QStringLiteral(":[A-Za-z]+")), QStringLiteral("1"));
    SCOPED_TRACE(path.toStdString());
    AppRoutes::push(path);
    ASSERT_TRUE(until([&] { return route() == entry.name || route() == path; })) << route().toStdString();
    until([] { return false; }, 200);
    AppRoutes::pop();
    ASSERT_TRUE(until([&] { return route() == AppRoutes::kShell; })) << route().toStdString();
  }

  std::vector<std::string> missing;
  std::vector<std::string> registeredAfterAll;
  for (const std::type_index& type : ServiceRegistry::lookedUpTypes()) {
    const std::string name = readable(type);
    const bool excused = notRegisteredInThisBuild().count(type) != 0;
    if (registry.everHeld(type)) {
      if (excused) registeredAfterAll.push_back(name);
    } else if (!excused) {
      missing.push_back(name);
    }
  }
  EXPECT_TRUE(missing.empty()) << "looked up, never registered: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(registeredAfterAll.empty()) << "registered now, take off the list: "
                                          << ::testing::PrintToString(registeredAfterAll);
}

}  // namespace
}  // namespace vosk::test
