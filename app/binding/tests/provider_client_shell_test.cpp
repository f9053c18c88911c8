// The whole client with a remembered session: the boot leads to the signed-in shell, whose home
// tab loads the user's data and shows the connect button over the server list.
#include "app/binding/tests/client_run_fixture.h"

#include <QQmlAbstractUrlInterceptor>
#include <QScopeGuard>
#include <QQuickItem>

#include "app/foundation/secure_storage.h"
#include "app/foundation/session_controller.h"
#include "app/service/data/user_service.h"
#include "app/shell/home/home_controller.h"
#include "app/shell/home/depleted_options.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/shell/overlays/sheet_controller.h"
#include "app/shell/i18n/app_translations.h"

namespace vosk::test {
namespace {

class ClientShellTest : public ClientRunFixture {
 protected:
  // The next run of a client whose sign-in was remembered reaches the shell.
  void startRemembered() {
    ASSERT_NO_FATAL_FAILURE(bootToSignIn());
    rememberSignIn();
    relaunch();
    ASSERT_TRUE(until([&] { return route() == "/shell"; })) << route().toStdString();
  }
};

// The first visible item, depth first, that `hit` accepts.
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

// The home page's connect button: the object its press calls.
QObject* connectView(QQuickItem* root) {
  const auto pressable = [](QQuickItem* i) {
    auto* view = i->property("view").value<QObject*>();
    return view && view->metaObject()->indexOfMethod("connectPressed()") >= 0;
  };
  QQuickItem* section = findVisible(root, pressable);
  return section ? section->property("view").value<QObject*>() : nullptr;
}

TEST_F(ClientShellTest, ARememberedSessionGoesStraightToTheHomeTab) {
  ASSERT_NO_FATAL_FAILURE(bootToSignIn());
  // A sign-in remembered from an earlier run.
  rememberSignIn();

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

// Every QML file the engine is asked for.
class RequestedFiles : public QQmlAbstractUrlInterceptor {
 public:
  QUrl intercept(const QUrl& url, DataType type) override {
    if (type == QmlFile) seen.insert(url);
    return url;
  }
  QSet<QUrl> seen;
};

// The nodes, plans and profile tabs' screens are not even compiled while the client sits on the
// home tab; the first visit of a tab loads its screen and shows it.
TEST_F(ClientShellTest, ATabsScreenIsLoadedOnTheTabsFirstVisit) {
  RequestedFiles files;
  ASSERT_NO_FATAL_FAILURE(bootToSignIn());
  rememberSignIn();
  engineReady = [&files](QQmlEngine& e) { e.addUrlInterceptor(&files); };
  const auto removed = qScopeGuard([&] {
    if (engine) engine->removeUrlInterceptor(&files);
    engineReady = nullptr;
  });
  relaunch();
  ASSERT_TRUE(until([&] { return route() == "/shell"; })) << route().toStdString();
  auto& registry = ServiceRegistry::instance();
  const QString idle = AppTranslations::instance().tr(QStringLiteral("connect.status.idle"));
  ASSERT_TRUE(until([&] { return visibleText(window->contentItem(), idle) != nullptr; }));
  QQuickItem* shell = findVisible(window->contentItem(), [](QQuickItem* i) { return i->property("plansPageUrl").isValid(); });
  ASSERT_NE(shell, nullptr);

  const struct {
    int tab;
    const char* urlProperty;
  } tabs[] = {{1, "nodesPageUrl"}, {2, "plansPageUrl"}, {3, "profilePageUrl"}};
  for (const auto& t : tabs) {
    const QUrl url = shell->property(t.urlProperty).toUrl();
    ASSERT_FALSE(url.isEmpty()) << t.urlProperty << ": the production binding names the tab's screen";
    EXPECT_FALSE(files.seen.contains(url)) << url.toString().toStdString() << " loaded before its tab was visited";
  }
  for (const auto& t : tabs) {
    SCOPED_TRACE(t.tab);
    const QUrl url = shell->property(t.urlProperty).toUrl();
    registry.find<ShellTabController>()->changeTab(t.tab);
    EXPECT_TRUE(files.seen.contains(url));
    // The tab shows its own screen, not the placeholder of a tab without one.
    const QString type = url.fileName().section(QLatin1Char('.'), 0, 0);
    EXPECT_TRUE(until([&] {
      return findVisible(window->contentItem(), [&](QQuickItem* i) {
               return QString::fromLatin1(i->metaObject()->className()).startsWith(type);
             }) != nullptr;
    })) << type.toStdString();
  }
  EXPECT_TRUE(until([&] { return visibleText(window->contentItem(), QStringLiteral("demo@vosk.test")) != nullptr; }));
}

TEST_F(ClientShellTest, TheProfileRoutesShowTheirScreens) {
  ASSERT_NO_FATAL_FAILURE(startRemembered());
  for (const auto& [path, titleKey] : {std::pair{"/profile/edit", "profile.edit"}, std::pair{"/profile/password", "password.title"},
                                       std::pair{"/profile/totp", "totp.title"}, std::pair{"/profile/devices", "devices.title"}}) {
    SCOPED_TRACE(path);
    AppRoutes::push(QString::fromLatin1(path));
    // The route joins the stack only when its page was made.
    ASSERT_TRUE(until([&] { return route() == QLatin1String(path); })) << route().toStdString();
    const QString title = AppTranslations::instance().tr(QString::fromLatin1(titleKey));
    EXPECT_TRUE(until([&] { return visibleText(window->contentItem(), title) != nullptr; })) << title.toStdString();
    EXPECT_TRUE(AppRoutes::pageUrl(AppRoutes::match(QString::fromLatin1(path))).startsWith("qrc:/account/qml/"))
        << "a placeholder";
    AppRoutes::pop();
    ASSERT_TRUE(until([&] { return route() == "/shell"; })) << route().toStdString();
  }
}

TEST_F(ClientShellTest, APressWithoutAPlanOrWithDepletedTrafficLeadsWhereTheDialogSays) {
  ASSERT_NO_FATAL_FAILURE(startRemembered());
  auto& registry = ServiceRegistry::instance();
  ASSERT_TRUE(until([&] { return registry.find<UserService>() && registry.find<UserService>()->subscription(); }));
  QObject* view = nullptr;
  ASSERT_TRUE(until([&] { return (view = connectView(window->contentItem())) != nullptr; }));
  auto* tabs = registry.find<ShellTabController>();
  nlohmann::json& demo = server.store("accounts")["users"][0];

  const auto pressAndConfirm = [&] {
    ASSERT_TRUE(QMetaObject::invokeMethod(view, "connectPressed"));
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(until([&] { return !registry.find<HomeController>()->preflightBusy(); }));
  };

  // No plan: the dialog leads to the plans tab.
  demo["plan_id"] = nullptr;
  ASSERT_TRUE(runTask(registry.find<UserService>()->refresh(true)));
  ASSERT_NO_FATAL_FAILURE(pressAndConfirm());
  EXPECT_EQ(tabs->index(), ShellTabController::kPlans);
  tabs->changeTab(0);

  // Traffic used up: the dialog opens the depleted-subscription sheet.
  demo["plan_id"] = 2;
  demo["expired_at"] = 0;
  demo["u"] = 60;
  demo["d"] = 40;
  demo["transfer_enable"] = 100;
  ASSERT_TRUE(runTask(registry.find<UserService>()->refresh(true)));
  ASSERT_NO_FATAL_FAILURE(pressAndConfirm());
  SheetController* sheet = nullptr;
  ASSERT_TRUE(until([&] { return (sheet = qobject_cast<SheetController*>(host->uiHost().topPopup())) != nullptr; }));
  EXPECT_EQ(sheet->contentUrl(), QString::fromLatin1(DepletedOptions::kSheetUrl));
  EXPECT_EQ(tabs->index(), 0);
}

}  // namespace
}  // namespace vosk::test
