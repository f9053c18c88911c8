// The application root: the route table, the first route, transitions, route-bound controllers,
// the text-scale clamp and live theme and language changes, offscreen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QQmlContext>
#include <array>
#include <set>

#include "app/foundation/boot_orchestrator.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/reporter_client.h"
#include "app/foundation/service_registry.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/qml_ui_host.h"
#include "app/shell/frame/route_binding.h"
#include "app/shell/frame/sliced_incubation_controller.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "frame_scene_fixture.h"
#include "qml_scene.h"
#include "quiet_boot_steps.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

const QByteArray kRootQml = R"QML(import QtQuick
import "../root"
AppRoot {})QML";

// The splash page's binding as the running client has it, over steps that do nothing.
class QuietSplashBinding final : public RouteBinding {
 public:
  QuietSteps steps;
  // Declared after steps because it takes their address: it is built after them and destroyed
  // before them.
  BootOrchestrator orchestrator{&steps};
  QVariantMap pageProperties() const override {
    // The method is const but the page needs a mutable object, hence the cast. The binding owns
    // the orchestrator, so the page must not outlive the binding.
    return {{QStringLiteral("orchestrator"), QVariant::fromValue<QObject*>(const_cast<BootOrchestrator*>(&orchestrator))}};
  }
};

// A route-scoped controller that counts its instances.
struct OrdersProbe {
  // Shared by the whole process, so a probe leaked by one test would upset the counts of the next.
  static inline int alive = 0;
  OrdersProbe() { ++alive; }
  ~OrdersProbe() { --alive; }
};
class OrdersBinding final : public RouteBinding {
 public:
  // Provided objects live as long as the binding and can be found in the ServiceRegistry
  // meanwhile; the tests check both sides of that, the count and the lookup.
  OrdersBinding() { provide(std::make_unique<OrdersProbe>()); }
};

// Loads the application root for each test with known bindings for the splash and orders routes.
// Tests drive it through host, call settle() to let a navigation finish, and then look at page().
struct RootFixture : FrameSceneFixture {
  static constexpr const char* kPlaceholders[] = {"/orders", "/orders/detail/:tradeNo", "/orders/checkout/:tradeNo", "/tv-push"};
  QQuickItem* root = nullptr;

  void SetUp() override {
    // The bindings and placeholders are static state of AppRoutes and are set before the root
    // loads, so that whatever navigates first already finds them.
    AppRoutes::setBinding(AppRoutes::kSplash, [](const RouteMatch&) { return new QuietSplashBinding; });
    AppRoutes::setBinding(QStringLiteral("/orders"), [](const RouteMatch&) { return new OrdersBinding; });
    // The route mechanics are shown on placeholders of routes whose screens live in other libraries.
    for (const char* name : kPlaceholders) AppRoutes::setPlaceholderForTest(QString::fromLatin1(name), true);
    loadFrame(kRootQml);
    root = frame;
  }
  void TearDown() override {
    // The frame goes first, while the route table is still as its pages knew it. After that the
    // static state is put back for the tests that follow.
    FrameSceneFixture::TearDown();
    AppRoutes::clearBindings();
    for (const char* name : kPlaceholders) AppRoutes::setPlaceholderForTest(QString::fromLatin1(name), false);
    scene.theme.setDark(false);
  }
  QQuickItem* stack() const { return root->property("stack").value<QQuickItem*>(); }
  // Looked up anew at each call, since a navigation changes the current item; a pointer kept from
  // before a pop may belong to a deleted page.
  QQuickItem* page() const { return stack()->property("currentItem").value<QQuickItem*>(); }
  // The route stack settles and pages that left it are gone.
  void settle() {
    // 500 ms outlasts both transitions, the 400 ms fade and the 420 ms slide.
    scene.advance(500);
    pumpEvents();
    // Pages go with deleteLater, and their bindings after them.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

}  // namespace

TEST(AppRoutesTable, HoldsTheRoutesInOrderWithTheirTransitions) {
  // The order counts, as the two lists are compared as wholes. A new route must be added here at
  // the same place as in the table.
  const QStringList names = {"/splash", "/onboarding", "/login", "/shell", "/orders", "/orders/detail/:tradeNo",
                             "/orders/checkout/:tradeNo", "/invite", "/traffic-log", "/balance-log",
                             "/activity-center", "/notifications", "/tickets", "/tickets/chat/:id", "/profile/edit",
                             "/profile/password", "/profile/totp", "/profile/devices", "/settings/vpn",
                             "/settings/vpn/per-app", "/settings/vpn/direct-domains", "/tv-push"};
  QStringList actual;
  for (const RouteEntry& entry : AppRoutes::table()) {
    actual << entry.name;
    const bool fades = entry.name == "/shell" || entry.name == "/login" || entry.name == "/onboarding";
    EXPECT_EQ(entry.transition, fades ? RouteTransition::fade : RouteTransition::slide) << entry.name.toStdString();
    EXPECT_FALSE(entry.titleKey.isEmpty());
    // Every title exists in every language.
    for (const QString& locale : AppTranslations::supportedLocales())
      EXPECT_NE(AppTranslations::lookup(locale, entry.titleKey), entry.titleKey) << entry.titleKey.toStdString();
  }
  EXPECT_EQ(actual, names);
  // Other tests lean on these two numbers: settle() must last longer than both, and the slide and
  // fade test stops just short of each.
  EXPECT_EQ(AppRoutes::transitionMs(RouteTransition::fade), 400);
  EXPECT_EQ(AppRoutes::transitionMs(RouteTransition::slide), 420);
}

TEST(AppRoutesTable, MatchesPathsAndTheirParameters) {
  struct Case {
    const char* path;
    const char* route;
    QVariantMap params;
  };
  // A parameter takes exactly one segment with something in it: "/orders/detail/" leaves it empty
  // and "/orders/detail/1/2" offers two, so both fall through to "/unknown". "/settings/vpn"
  // matches itself although longer routes begin with it.
  const Case cases[] = {
      {"/orders/detail/T2024", "/orders/detail/:tradeNo", {{"tradeNo", "T2024"}}},
      {"/orders/checkout/42", "/orders/checkout/:tradeNo", {{"tradeNo", "42"}}},
      {"/tickets/chat/7", "/tickets/chat/:id", {{"id", "7"}}},
      {"/settings/vpn", "/settings/vpn", {}},
      {"/orders/detail/", "/unknown", {}},
      {"/orders/detail/1/2", "/unknown", {}},
      {"/nowhere", "/unknown", {}},
      {"", "/unknown", {}},
  };
  for (const Case& c : cases) {
    const RouteMatch m = AppRoutes::match(QString::fromLatin1(c.path));
    // A path that fits nothing still gets an entry, "/unknown", which is not among the rows of
    // table(). Callers therefore get something to show for any of these paths.
    ASSERT_NE(m.entry, nullptr);
    EXPECT_EQ(m.entry->name, QString::fromLatin1(c.route)) << c.path;
    EXPECT_EQ(m.params, c.params) << c.path;
  }
  // The unknown route shows the splash page.
  EXPECT_EQ(AppRoutes::pageUrl(AppRoutes::match("/nowhere")), AppRoutes::pageUrl(AppRoutes::match("/splash")));
  // A route whose screen is not in the build shows the placeholder page.
  AppRoutes::setPlaceholderForTest(QStringLiteral("/tv-push"), true);
  EXPECT_EQ(AppRoutes::pageUrl(AppRoutes::match("/tv-push")), QString::fromLatin1(AppRoutes::kPlaceholderUrl));
  AppRoutes::setPlaceholderForTest(QStringLiteral("/tv-push"), false);
  // Once the override is lifted the real page is back, so the tests after this one see the table
  // unchanged.
  EXPECT_EQ(AppRoutes::pageUrl(AppRoutes::match("/tv-push")), QStringLiteral("qrc:/support/qml/TvPushPage.qml"));
}

TEST(AppRoutesTable, FirstRouteIsTheOnboardingUntilItWasFinished) {
  TempAppDirs dirs;
  auto storage = runTask(LocalStorage::open(dirs.support()));
  // Three states are checked in turn: no flag stored, a stored false and a stored true. Just the
  // last one leads past the onboarding.
  EXPECT_EQ(AppRoutes::initialRoute(*storage), "/onboarding");
  runTask(storage->write(QString::fromLatin1(AppRoutes::kOnboardingDoneKey), false));
  EXPECT_EQ(AppRoutes::initialRoute(*storage), "/onboarding");
  runTask(storage->write(QString::fromLatin1(AppRoutes::kOnboardingDoneKey), true));
  EXPECT_EQ(AppRoutes::initialRoute(*storage), "/splash");
}

TEST_F(RootFixture, OnboardingFinishStoresTheFlagAndShowsTheBootScreen) {
  TempAppDirs dirs;
  auto storage = runTask(LocalStorage::open(dirs.support()));
  // The registry is handed a plain pointer while the unique_ptr here keeps ownership, so the entry
  // is removed at the end of the test, before the storage is destroyed.
  ServiceRegistry::instance().putExternal<LocalStorage>(storage.get());
  host.replaceAll(AppRoutes::initialRoute(*storage));
  settle();
  EXPECT_EQ(host.currentRoute(), "/onboarding");
  saveSnapshot(scene.render(), "root_onboarding_light_en_US");
  // Skipping from the first page ends the introduction as "Get Started" on the last does.
  QQuickItem* skip = QmlScene::findByProperty(page(), "objectName", QStringLiteral("skipLink"));
  ASSERT_NE(skip, nullptr);
  scene.click(skip);
  settle();
  EXPECT_EQ(host.currentRoute(), "/splash");
  // The orchestrator property is filled by the splash route's binding, so finding it shows that
  // the page was built together with that binding.
  EXPECT_NE(page()->property("orchestrator").value<QObject*>(), nullptr);
  pumpEvents();
  EXPECT_TRUE(storage->readBool(QString::fromLatin1(AppRoutes::kOnboardingDoneKey)));
  ServiceRegistry::instance().remove<LocalStorage>();
}

TEST_F(RootFixture, PagesSlideOrFadeInOverTheirRoutesDuration) {
  host.replaceAll("/splash");
  settle();
  const double width = stack()->width();
  struct Case {
    const char* route;
    bool fades;
  };
  // Slides and fades alternate, so a page entering one way also covers a page that came in the
  // other way.
  for (const Case c : {Case{"/orders", false}, Case{"/login", true}, Case{"/tv-push", false}, Case{"/shell", true}}) {
    host.push(QString::fromLatin1(c.route));
    // The entering page is current as soon as push() returns, long before its transition ends, so
    // it can be watched on the way.
    QQuickItem* entering = page();
    ASSERT_NE(entering, nullptr) << c.route;
    scene.advance(208);
    if (c.fades) {
      // A fading page stands in its final place from the start and changes in opacity alone.
      EXPECT_EQ(entering->x(), 0) << c.route;
      EXPECT_GT(entering->opacity(), 0.05) << c.route;
      EXPECT_LT(entering->opacity(), 0.99) << c.route;
      scene.advance(176);  // 384 ms: not yet at the end of 400
      EXPECT_LT(entering->opacity(), 1.0) << c.route;
    } else {
      EXPECT_GT(entering->x(), 0) << c.route;
      EXPECT_LT(entering->x(), width) << c.route;
      scene.advance(192);  // 400 ms: not yet at the end of 420
      EXPECT_GT(entering->x(), 0) << c.route;
    }
    // Brings a fade to 208 + 176 + 48 = 432 ms and a slide to 208 + 192 + 48 = 448 ms, just past
    // their ends at 400 and 420.
    scene.advance(48);
    EXPECT_EQ(entering->x(), 0) << c.route;
    EXPECT_EQ(entering->opacity(), 1.0) << c.route;
    EXPECT_EQ(host.currentRoute(), QString::fromLatin1(c.route));
  }
}

// Given to the reporter as the app to run; it finishes at once, so that init() can be run to its
// end inside a test.
QCoro::Task<void> noApp() { co_return; }

TEST_F(RootFixture, RouteChangesBecomeReporterBreadcrumbsWithoutTheirArguments) {
  ReporterClient reporter;
  runTask(reporter.init({}, noApp));
  ErrorReporter::setInstance(&reporter);
  host.replaceAll("/login");
  settle();
  // Both the order number in the path and the email argument are the kind of data that must stay
  // out of a breadcrumb; the expected entry holds the route's pattern, "/orders/detail/:tradeNo",
  // in their place.
  host.push("/orders/detail/T-20260101-7781", {{QStringLiteral("email"), QStringLiteral("someone@example.test")}});
  settle();
  host.pop();
  settle();
  host.push("/no/such/route");
  settle();
  // The reporter is a local of this test, so the global pointer is cleared before it goes out of
  // scope.
  ErrorReporter::setInstance(nullptr);

  const std::vector<std::array<QString, 3>> expected = {
      {"replace", "", "/login"},
      {"push", "/login", "/orders/detail/:tradeNo"},
      {"pop", "/orders/detail/:tradeNo", "/login"},
      {"push", "/login", "/unknown"},
  };
  // Stops the test on a wrong count, since the loop below indexes the recorded list by the
  // expected one.
  ASSERT_EQ(reporter.navigation().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const NavigationBreadcrumb& crumb = reporter.navigation()[i];
    EXPECT_EQ((std::array<QString, 3>{crumb.action, crumb.from, crumb.to}), expected[i]) << i;
    EXPECT_GT(crumb.atMs, 0) << i;
  }
}

TEST_F(RootFixture, AnUnknownNameShowsTheBootScreen) {
  host.replaceAll("/login");
  settle();
  host.push("/no/such/route");
  settle();
  // For a path without a route the host reports "/unknown", while a matched path with a parameter
  // is reported as it was pushed.
  EXPECT_EQ(host.currentRoute(), "/unknown");
  auto* orchestrator = qobject_cast<BootOrchestrator*>(page()->property("orchestrator").value<QObject*>());
  ASSERT_NE(orchestrator, nullptr);
  // The step's text comes with the frame after the first one.
  page()->setProperty("firstFrameShown", true);
  scene.advance(300);
  EXPECT_NE(QmlScene::findByProperty(page(), "text", AppTranslations::lookup("en_US", "boot.initializing")), nullptr);
}

TEST_F(RootFixture, RouteBoundControllersGoWhenTheirRouteLeavesTheStack) {
  host.replaceAll("/splash");
  settle();
  host.push("/orders");
  settle();
  EXPECT_EQ(OrdersProbe::alive, 1);
  EXPECT_NE(ServiceRegistry::instance().find<OrdersProbe>(), nullptr);
  host.pop();
  settle();
  EXPECT_EQ(OrdersProbe::alive, 0);
  // The registry entry goes together with the probe, so nobody can look up a pointer to a deleted
  // controller.
  EXPECT_EQ(ServiceRegistry::instance().find<OrdersProbe>(), nullptr);

  // Replacing the whole stack releases every binding below, too.
  host.push("/orders");
  host.push("/tv-push");
  settle();
  // Being covered by another page is not leaving the stack: the orders page below keeps its
  // controller.
  EXPECT_EQ(OrdersProbe::alive, 1);
  host.replaceAll("/login");
  settle();
  EXPECT_EQ(OrdersProbe::alive, 0);
  EXPECT_EQ(ServiceRegistry::instance().find<BootOrchestrator>(), nullptr);
}

TEST_F(RootFixture, ArgumentsAndParametersReachThePageThatReadsThem) {
  host.replaceAll("/splash");
  // The placeholder reads none of them: an argument a page does not know is dropped.
  host.push("/tv-push", {{"tab", "commission"}});
  settle();
  ASSERT_EQ(host.currentRoute(), "/tv-push");
  EXPECT_EQ(page()->property("titleKey").toString(), "tv_push.title");
  host.push("/orders/detail/T42");
  settle();
  // The host reports the concrete path with T42 in it, while the page gets the route's pattern as
  // its routeName.
  EXPECT_EQ(host.currentRoute(), "/orders/detail/T42");
  EXPECT_EQ(page()->property("routeName").toString(), "/orders/detail/:tradeNo");
}

TEST_F(RootFixture, TextScaleIsClampedBetweenOneAndOnePointThree) {
  // Zero, a negative scale and NaN all end at 1.0. NaN deserves its own case because comparisons
  // with it are false, so a clamp made of plain comparisons can let it through.
  const std::pair<double, double> cases[] = {{2.0, 1.3}, {0.8, 1.0}, {1.15, 1.15}, {1.3, 1.3}, {0.0, 1.0}, {-1.0, 1.0}, {qQNaN(), 1.0}};
  for (const auto& [system, shown] : cases) {
    root->setProperty("systemTextScale", system);
    EXPECT_DOUBLE_EQ(root->property("textScale").toDouble(), shown) << system;
  }
  root->setProperty("systemTextScale", 1.0);
}

TEST_F(RootFixture, EveryTextOfTheOpenPageFollowsTheTextScaleButIconsAndLayoutDoNot) {
  host.replaceAll("/splash");
  host.push("/orders");
  settle();
  QQuickItem* title = QmlScene::findByProperty(page(), "objectName", QStringLiteral("routeTitle"));
  QQuickItem* back = QmlScene::findByProperty(page(), "objectName", QStringLiteral("backButton"));
  ASSERT_TRUE(title && back);
  // value() gives null for a missing child where at() would abort, and the assertion below then
  // reports it.
  QQuickItem* glyph = back->childItems().value(1);  // the button's icon
  ASSERT_NE(glyph, nullptr);
  const auto pixelSize = [](QQuickItem* text) { return text->property("font").value<QFont>().pixelSize(); };
  EXPECT_EQ(pixelSize(title), 18);
  // The icon size and button width are taken before the scale changes and serve as the reference
  // for the loop.
  const int glyphSize = pixelSize(glyph);
  const double buttonWidth = back->width();

  // A system scale of 2.0 arrives as 1.3: 18 × 1.3 = 23.4 → 23; the icon and the button keep theirs.
  for (const auto& [system, expected] : {std::pair{2.0, 23}, std::pair{1.15, 21}, std::pair{0.5, 18}}) {
    root->setProperty("systemTextScale", system);
    scene.advance(16);
    // 1.15 lies inside the range and is used as it is: 18 × 1.15 = 20.7, rounded to 21. 0.5 is
    // raised to 1.0 and leaves 18.
    EXPECT_EQ(pixelSize(title), expected) << system;
    EXPECT_EQ(pixelSize(glyph), glyphSize) << system;
    EXPECT_DOUBLE_EQ(back->width(), buttonWidth) << system;
  }
  root->setProperty("systemTextScale", 1.0);
}

TEST_F(RootFixture, LanguageAndThemeChangesApplyToTheOpenPage) {
  host.replaceAll("/splash");
  host.push("/orders");
  settle();
  EXPECT_NE(QmlScene::findByProperty(page(), "text", QStringLiteral("My orders")), nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "objectName", QStringLiteral("backButton")), nullptr);
  saveSnapshot(scene.render(), "root_placeholder_light_en_US");

  AppTranslations::instance().setLocale("zh_CN");
  pumpEvents();
  EXPECT_NE(QmlScene::findByProperty(page(), "text", AppTranslations::lookup("zh_CN", "orders.title")), nullptr);
  // The light colour is sampled after the language change and before the theme change, so the
  // difference found below comes from the theme alone.
  const QColor lightBackground = QColor(scene.render().pixel(700, 600));

  scene.theme.setDark(true);
  // Gives an animated theme change time to finish; the exact colour comparison below would fail on
  // a blend of the two themes.
  scene.advance(300);
  const QImage dark = scene.render();
  EXPECT_NE(QColor(dark.pixel(700, 600)), lightBackground);
  EXPECT_EQ(QColor(dark.pixel(700, 600)).rgb(), QColor("#07080B").rgb());
  saveSnapshot(dark, "root_placeholder_dark_zh_CN");
}

TEST_F(RootFixture, LegalConsentDialogShowsItsParagraphWithBothLinks) {
  host.replaceAll("/splash");
  settle();
  for (const bool dark : {false, true}) {
    const char* locale = dark ? "zh_CN" : "en_US";
    AppTranslations::instance().setLocale(locale);
    // Switched without a transition, so the snapshot does not catch a half-blended theme.
    scene.theme.switchTo(dark, AppTheme::Transition::immediate);
    ConfirmOptions options;
    options.title = AppTranslations::lookup(locale, "legal.consent.title");
    options.confirmLabel = AppTranslations::lookup(locale, "legal.consent.accept");
    options.cancelLabel = AppTranslations::lookup(locale, "legal.consent.refuse");
    options.contentUrl = QStringLiteral("qrc:/shell/qml/boot/LegalConsentBody.qml");
    options.contentProperties = {{"termsUrl", "https://vosk.test/terms"}, {"privacyUrl", "https://vosk.test/privacy"}};
    options.action = []() -> QCoro::Task<void> { co_return; };
    // The dialog answers only after input that this same test has to give, so the task is held in
    // a probe and polled; waiting for it here would never end.
    TaskProbe<bool> answer(host.confirm(std::move(options)));
    scene.advance(400);
    QQuickItem* body = root->findChild<QQuickItem*>(QStringLiteral("legalConsentBody"));
    ASSERT_NE(body, nullptr);
    const QString text = body->property("text").toString();
    EXPECT_TRUE(text.contains(AppTranslations::lookup(locale, "legal.tos"))) << text.toStdString();
    EXPECT_TRUE(text.contains(AppTranslations::lookup(locale, "legal.privacy")));
    // The links carry the short names "terms" and "privacy" as their targets, not the addresses
    // passed in as properties.
    EXPECT_TRUE(text.contains("href=\"terms\"") && text.contains("href=\"privacy\""));
    saveSnapshot(scene.render(), QStringLiteral("boot_consent_%1_%2").arg(dark ? "dark" : "light", locale));
    // Only its buttons close it: not a tap outside.
    auto* dialog = qobject_cast<AppDialogController*>(host.topPopup());
    ASSERT_NE(dialog, nullptr);
    dialog->barrierTapped();
    EXPECT_FALSE(answer.done());
    dialog->confirmPressed();
    // Lets the dialog finish closing, both for the answer and so that the second pass starts
    // without it.
    scene.advance(400);
    ASSERT_TRUE(answer.done());
    EXPECT_TRUE(answer.get());
  }
}

// Pages built ahead of their navigation (the boot builds the shell while its last pause runs).
namespace {

// The placeholder pages in the stack that wait hidden, built ahead (in these tests no shown
// placeholder is ever covered by another page).
std::vector<QQuickItem*> waitingPages(QQuickItem* stack) {
  std::vector<QQuickItem*> waiting;
  for (QQuickItem* child : stack->childItems())
    if (!child->isVisible() && child->property("routeName").isValid()) waiting.push_back(child);
  return waiting;
}

// The page's file compiles on the engine's loader thread: its build starts once that is done.
bool builtAhead(QQuickItem* stack) {
  // Compiling happens on a real thread that the fake clock does not drive, so this waits in real
  // time and gives up after 5000 ms.
  return detail::spinUntil([stack] { return !waitingPages(stack).empty(); }, 5000);
}

}  // namespace

TEST_F(RootFixture, APreparedPageIsTheOneTheNavigationShowsWithItsBinding) {
  host.replaceAll("/splash");
  settle();
  host.prepare("/orders");
  EXPECT_EQ(host.preparedRoute(), "/orders");
  // The binding is made within prepare() itself, before the page exists; the page follows once its
  // file has compiled.
  EXPECT_EQ(OrdersProbe::alive, 1) << "the binding comes with the page built ahead";
  ASSERT_TRUE(builtAhead(stack()));
  ASSERT_EQ(waitingPages(stack()).size(), 1u);
  // Kept to compare by address after the push, which tells the prepared page apart from an
  // identical new one.
  QQuickItem* built = waitingPages(stack()).front();
  EXPECT_FALSE(built->isVisible());
  EXPECT_EQ(built->width(), stack()->width()) << "laid out at the stack's size while it waits";
  settle();
  EXPECT_EQ(host.currentRoute(), "/splash") << "preparing is no navigation";

  host.push("/orders");
  EXPECT_EQ(page(), built);
  EXPECT_TRUE(built->isVisible());
  EXPECT_EQ(OrdersProbe::alive, 1) << "no second binding";
  // The push used the prepared page up, so the next navigation cannot show it a second time.
  EXPECT_TRUE(host.preparedRoute().isEmpty());
  settle();
  EXPECT_EQ(host.currentRoute(), "/orders");
  // Narrowing the window shows who sizes the page now. The check against 768 makes sure that the
  // width really changed and that page and stack are not merely equal at the old value.
  scene.window.contentItem()->setWidth(600);
  EXPECT_EQ(built->width(), stack()->width()) << "sized by the stack once shown";
  EXPECT_LT(built->width(), 768);
  scene.window.contentItem()->setWidth(768);
  host.pop();
  settle();
  EXPECT_EQ(OrdersProbe::alive, 0) << "its binding goes when it leaves the stack";
}

TEST_F(RootFixture, AnyOtherNavigationDropsThePreparedPage) {
  host.replaceAll("/splash");
  settle();
  // Another route: the boot went to the sign-in screen after all.
  host.prepare("/orders");
  // The prepared page never entered the stack, so its binding has to be released by the navigation
  // that passes it over.
  host.replaceAll("/login");
  settle();
  EXPECT_EQ(OrdersProbe::alive, 0);
  EXPECT_TRUE(waitingPages(stack()).empty());
  EXPECT_EQ(host.currentRoute(), "/login");

  // The same route with arguments is built anew with them; a second prepare replaces the first.
  host.prepare("/orders");
  // Waits for the first page to be complete, so the second prepare() has to replace a finished
  // page and not just a pending one.
  ASSERT_TRUE(builtAhead(stack()));
  host.prepare("/orders");
  ASSERT_TRUE(builtAhead(stack()));
  EXPECT_EQ(OrdersProbe::alive, 1);
  ASSERT_EQ(waitingPages(stack()).size(), 1u);
  // The page was prepared without arguments and cannot serve a push that brings some, although the
  // route is the same.
  host.push("/orders", {{"tab", "all"}});
  settle();
  EXPECT_EQ(OrdersProbe::alive, 1) << "only the shown page's binding";
  EXPECT_TRUE(waitingPages(stack()).empty());

  // A pop, and the frame going away, drop it too.
  host.prepare("/tv-push");
  ASSERT_TRUE(builtAhead(stack()));
  // Pops the orders page while /tv-push is still waiting. The placeholder has no binding in this
  // fixture, so the waiting list shows that it was dropped, and the probe count shows that the
  // orders page has left.
  host.pop();
  settle();
  EXPECT_TRUE(waitingPages(stack()).empty());
  EXPECT_EQ(OrdersProbe::alive, 0);
  host.prepare("/orders");
  EXPECT_EQ(OrdersProbe::alive, 1);
  // Checked without settle(): detaching releases the prepared binding within the call, with no
  // need for further events.
  host.detach();
  EXPECT_EQ(OrdersProbe::alive, 0);
  EXPECT_TRUE(host.preparedRoute().isEmpty());
}

TEST_F(RootFixture, APreparedPageFollowsLanguageAndThemeChangesWhileItWaits) {
  host.replaceAll("/splash");
  settle();
  host.prepare("/orders");
  ASSERT_TRUE(builtAhead(stack()));
  // Both changes arrive while the page is built but hidden, so the page must already be in the new
  // language and theme when the push shows it.
  AppTranslations::instance().setLocale("zh_CN");
  scene.theme.setDark(true);
  scene.advance(300);
  host.push("/orders");
  settle();
  EXPECT_NE(QmlScene::findByProperty(page(), "text", AppTranslations::lookup("zh_CN", "orders.title")), nullptr);
  EXPECT_EQ(QColor(scene.render().pixel(700, 600)).rgb(), QColor("#07080B").rgb());
}

TEST_F(RootFixture, APageStillBeingBuiltIsFinishedWhenItsNavigationComes) {
  // As in the running client: the page is created between frames, not at once.
  SlicedIncubationController incubation;
  // With a controller set, pages created asynchronously are built in slices by this object and not
  // in one go.
  scene.engine.setIncubationController(&incubation);
  host.replaceAll("/splash");
  settle();
  // The navigation comes while the page's file still compiles: it is built the usual way, with
  // the binding made for it.
  host.prepare("/orders");
  ASSERT_TRUE(waitingPages(stack()).empty()) << "not built within the call";
  // Pushed with no wait in between. The push has to deliver a complete page at once, and the count
  // of 1 shows that it took over the binding made by prepare() and did not create a second.
  host.push("/orders");
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(page()->property("titleKey").toString(), "orders.title");
  EXPECT_EQ(OrdersProbe::alive, 1);
  settle();
  EXPECT_EQ(host.currentRoute(), "/orders");

  // Left to run, the slices finish it before the navigation.
  host.prepare("/tv-push");
  // While this waits, the event loop runs the slices until the page is complete, so the push below
  // finds it ready.
  ASSERT_TRUE(builtAhead(stack()));
  host.push("/tv-push");
  settle();
  EXPECT_EQ(host.currentRoute(), "/tv-push");
  // The engine merely borrows the controller, which is a local here, so it is taken back before it
  // goes out of scope.
  scene.engine.setIncubationController(nullptr);
}
