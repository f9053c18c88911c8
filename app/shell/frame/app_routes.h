#pragma once
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace vosk {

class LocalStorage;
class RouteBinding;

enum class RouteTransition { slide, fade };

// One named route: the page it shows (a QML file; empty while the screen is not built, which
// shows the route's title over the shared empty state), the key of that title, and how the
// page comes in.
struct RouteEntry {
  QString name;
  QString screen;
  QString titleKey;
  RouteTransition transition = RouteTransition::slide;
};

// A pushed path matched against the table: "/orders/detail/42" gives the entry of
// "/orders/detail/:tradeNo" and the parameter {"tradeNo": "42"}.
struct RouteMatch {
  const RouteEntry* entry = nullptr;
  QVariantMap params;
};

// Makes the binding of a route when it is pushed; the binding lives until its page leaves the
// route stack. Returns null when the route needs nothing.
using RouteBindingFactory = std::function<RouteBinding*(const RouteMatch&)>;

// The application's named routes. Every screen reaches every other screen only through these
// names. Hooking a screen into its route is one edit of its row in app_routes.cpp (the QML
// file); a route-scoped controller is one setBinding call where the controller's library is
// known (app/binding/route_bindings.cpp).
class AppRoutes : public QObject {
  Q_OBJECT

 public:
  static inline const QString kSplash = QStringLiteral("/splash");
  static inline const QString kUnknown = QStringLiteral("/unknown");
  static inline const QString kOnboarding = QStringLiteral("/onboarding");
  static inline const QString kLogin = QStringLiteral("/login");
  static inline const QString kShell = QStringLiteral("/shell");
  static constexpr const char* kOnboardingDoneKey = "onboarding_done";
  static constexpr const char* kPlaceholderUrl = "qrc:/shell/qml/root/RoutePlaceholder.qml";
  static constexpr int kFadeMs = 400;
  static constexpr int kSlideMs = 420;

  explicit AppRoutes(QObject* parent = nullptr) : QObject(parent) {}

  // The table, in its order.
  static const std::vector<RouteEntry>& table();
  // The entry of a path; a name the table does not know gives "/unknown" (the splash page).
  static RouteMatch match(const QString& path);
  // The page to load for a match and the properties it starts with: the route parameters, the
  // navigation's arguments and, for a screen not built yet, its title key.
  static QString pageUrl(const RouteMatch& match);
  // The route shows the placeholder (no screen yet, or a test of the route mechanics asked for it).
  static bool showsPlaceholder(const RouteMatch& match);
  // Tests of the route mechanics keep a route on its placeholder page whatever screen it has.
  static void setPlaceholderForTest(const QString& routeName, bool placeholder);
  static int transitionMs(RouteTransition transition);
  // "/onboarding" until the onboarding has been finished once, then "/splash".
  static QString initialRoute(LocalStorage& storage);

  // Route bindings, by route name (process-wide; set once by the application's entry).
  static void setBinding(const QString& routeName, RouteBindingFactory factory);
  static RouteBinding* makeBinding(const RouteMatch& match);
  static void clearBindings();

  // Navigation by name for the screens (through the application's UiHost).
  Q_INVOKABLE static void push(const QString& route, const QVariantMap& args = {});
  Q_INVOKABLE static void replaceAll(const QString& route, const QVariantMap& args = {});
  Q_INVOKABLE static void pop();
  // Leaving the onboarding: the flag is stored (not awaited) and the boot screen replaces the
  // route stack, so the onboarding never shows again on this installation.
  Q_INVOKABLE static void finishOnboarding();

  // The signed-in tab shell: every route above it is popped to return to the tabs.
  Q_INVOKABLE static bool isShellRoute(const QString& routeName) { return routeName == kShell; }
};

}  // namespace vosk
