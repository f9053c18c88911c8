/*
 * Resolves a pushed path to a row of a fixed route table, then answers from that row which page to
 * load and which binding to make. Bindings and placeholder overrides sit in process-wide
 * containers keyed by the row's name, so a parameterised route is keyed by its pattern and not by
 * the path pushed. Navigation calls go straight to the UI host without consulting the table here.
 */
#include "app/shell/frame/app_routes.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"

namespace vosk {
namespace {

constexpr auto fade = RouteTransition::fade;
constexpr auto slide = RouteTransition::slide;

// Held in a function so that it is built on first use, whatever the order in which static objects
// are initialised.
QSet<QString>& placeholderRoutes() {
  static QSet<QString> names;
  return names;
}

QHash<QString, RouteBindingFactory>& bindings() {
  static QHash<QString, RouteBindingFactory> map;
  return map;
}

// Whether `path` fits `pattern`, filling the ":name" segments.
bool matches(const QString& pattern, const QString& path, QVariantMap& params) {
  // A pattern without a colon must equal the whole path, and the parameters are left untouched.
  if (!pattern.contains(QLatin1Char(':'))) return pattern == path;
  const QStringList want = pattern.split(QLatin1Char('/'));
  const QStringList have = path.split(QLatin1Char('/'));
  // The leading slash yields an empty first segment on both sides: "/tickets/chat/7" splits into
  // "", "tickets", "chat" and "7", four segments like its pattern, and gives {"id": "7"}. Since
  // the counts must agree, a parameter can never span a slash.
  if (want.size() != have.size()) return false;
  QVariantMap found;
  for (qsizetype i = 0; i < want.size(); ++i) {
    if (want[i].startsWith(QLatin1Char(':'))) {
      // "/tickets/chat/" has the right number of segments but an empty last one, so it is refused
      // instead of opening a page with no id.
      if (have[i].isEmpty()) return false;
      found.insert(want[i].mid(1), have[i]);
    } else if (want[i] != have[i]) {
      return false;
    }
  }
  // Handed over only after every segment has fitted, so a failed attempt leaves nothing behind in
  // the caller's map.
  params = found;
  return true;
}

}  // namespace

// The splash row has to stay first, because the entry for unknown names is copied from the front.
// The vector is never changed after it is built, which keeps the entry pointers held by matches
// valid.
const std::vector<RouteEntry>& AppRoutes::table() {
  // A screen is hooked in by putting its QML file in the second column.
  static const std::vector<RouteEntry> routes = {
      {kSplash, QStringLiteral("qrc:/shell/qml/boot/SplashPage.qml"), QStringLiteral("brand.wordmark"), slide},
      {kOnboarding, QStringLiteral("qrc:/shell/qml/onboarding/OnboardingPage.qml"), QStringLiteral("onboarding.page1.title"), fade},
      {kLogin, QStringLiteral("qrc:/account/qml/LoginPage.qml"), QStringLiteral("auth.login.title"), fade},
      {kShell, QStringLiteral("qrc:/shell/qml/shell/ShellPage.qml"), QStringLiteral("tab.home"), fade},
      {QStringLiteral("/orders"), QStringLiteral("qrc:/store/qml/OrdersPage.qml"), QStringLiteral("orders.title"), slide},
      {QStringLiteral("/orders/detail/:tradeNo"), QStringLiteral("qrc:/store/qml/OrderDetailPage.qml"),
       QStringLiteral("order.detail.title"), slide},
      {QStringLiteral("/orders/checkout/:tradeNo"), QStringLiteral("qrc:/store/qml/CheckoutPage.qml"),
       QStringLiteral("orderCheckout.title"), slide},
      {QStringLiteral("/invite"), QStringLiteral("qrc:/referral/qml/invite/InvitePage.qml"), QStringLiteral("invite.title"), slide},
      {QStringLiteral("/traffic-log"), QStringLiteral("qrc:/referral/qml/ledgers/TrafficLogPage.qml"), QStringLiteral("trafficLog.title"), slide},
      {QStringLiteral("/balance-log"), QStringLiteral("qrc:/referral/qml/ledgers/FundLogPage.qml"), QStringLiteral("fundLog.title"), slide},
      {QStringLiteral("/activity-center"), QStringLiteral("qrc:/referral/qml/activity/ActivityCenterPage.qml"), QStringLiteral("activity.title"), slide},
      {QStringLiteral("/notifications"), QStringLiteral("qrc:/support/qml/NoticesPage.qml"), QStringLiteral("home.entries.notifications"), slide},
      {QStringLiteral("/tickets"), QStringLiteral("qrc:/support/qml/TicketListPage.qml"), QStringLiteral("profile.tickets"), slide},
      {QStringLiteral("/tickets/chat/:id"), QStringLiteral("qrc:/support/qml/TicketChatPage.qml"), QStringLiteral("profile.tickets"), slide},
      {QStringLiteral("/profile/edit"), QStringLiteral("qrc:/account/qml/ProfileEditPage.qml"), QStringLiteral("profile.edit"), slide},
      {QStringLiteral("/profile/password"), QStringLiteral("qrc:/account/qml/ChangePasswordPage.qml"), QStringLiteral("password.title"), slide},
      {QStringLiteral("/profile/totp"), QStringLiteral("qrc:/account/qml/TotpPage.qml"), QStringLiteral("totp.title"), slide},
      {QStringLiteral("/profile/devices"), QStringLiteral("qrc:/account/qml/DevicesPage.qml"), QStringLiteral("devices.title"), slide},
      {QStringLiteral("/settings/vpn"), QStringLiteral("qrc:/shell/qml/settings/VpnSettingsPage.qml"), QStringLiteral("vpn_settings.title"), slide},
      {QStringLiteral("/settings/vpn/per-app"), QStringLiteral("qrc:/shell/qml/settings/PerAppPage.qml"), QStringLiteral("vpn_settings.perApp.section"), slide},
      {QStringLiteral("/settings/vpn/direct-domains"), QStringLiteral("qrc:/shell/qml/settings/DirectDomainsPage.qml"), QStringLiteral("vpn_settings.direct.title"), slide},
      {QStringLiteral("/tv-push"), QStringLiteral("qrc:/support/qml/TvPushPage.qml"), QStringLiteral("tv_push.title"), slide},
  };
  return routes;
}

RouteMatch AppRoutes::match(const QString& path) {
  const auto& routes = table();
  // The first fitting row wins, so a new pattern that overlaps an existing one is decided by its
  // position.
  for (const RouteEntry& entry : routes) {
    RouteMatch m;
    if (matches(entry.name, path, m.params)) {
      m.entry = &entry;
      return m;
    }
  }
  // An unknown name restarts the boot flow's screen; it keeps its own name on the stack.
  static const RouteEntry unknown = [] {
    // A copy, so renaming it does not touch the splash row; page, title key and transition stay
    // the same. Being static, it can be pointed to as long as a table row can.
    RouteEntry entry = table().front();
    entry.name = kUnknown;
    return entry;
  }();
  return RouteMatch{&unknown, {}};
}

QString AppRoutes::pageUrl(const RouteMatch& match) {
  // A default-made match has no entry and gives an empty address. A result of match() does have
  // one, even for an unknown name.
  if (!match.entry) return {};
  return showsPlaceholder(match) ? QString::fromLatin1(kPlaceholderUrl) : match.entry->screen;
}

bool AppRoutes::showsPlaceholder(const RouteMatch& match) {
  // The name compared is the table's, such as "/orders/detail/:tradeNo"; "/orders/detail/42" in
  // the set would have no effect. The unknown entry is looked up under its own name, so an
  // override on the splash route does not reach it.
  return match.entry && (match.entry->screen.isEmpty() || placeholderRoutes().contains(match.entry->name));
}

void AppRoutes::setPlaceholderForTest(const QString& routeName, bool placeholder) {
  if (placeholder)
    placeholderRoutes().insert(routeName);
  else
    placeholderRoutes().remove(routeName);
}

int AppRoutes::transitionMs(RouteTransition transition) {
  return transition == RouteTransition::fade ? kFadeMs : kSlideMs;
}

QString AppRoutes::initialRoute(LocalStorage& storage) {
  // The fallback is false, so a fresh installation with no stored flag starts with the onboarding.
  return storage.readBool(QString::fromLatin1(kOnboardingDoneKey), false) ? kSplash : kOnboarding;
}

// A second factory for the same name replaces the first, and an empty one removes the entry.
void AppRoutes::setBinding(const QString& routeName, RouteBindingFactory factory) {
  if (factory)
    bindings().insert(routeName, std::move(factory));
  else
    bindings().remove(routeName);
}

RouteBinding* AppRoutes::makeBinding(const RouteMatch& match) {
  if (!match.entry) return nullptr;
  // "/unknown" shows the splash page, with the splash page's binding.
  const QString name = match.entry->name == kUnknown ? kSplash : match.entry->name;
  const auto it = bindings().constFind(name);
  if (it == bindings().constEnd() || !*it) return nullptr;
  // The factory gets the original match, so for an unknown path it still sees the entry named
  // "/unknown" although it was found under the splash name.
  return (*it)(match);
}

void AppRoutes::clearBindings() { bindings().clear(); }

void AppRoutes::push(const QString& route, const QVariantMap& args) { UiHost::instance().push(route, args); }

void AppRoutes::replaceAll(const QString& route, const QVariantMap& args) {
  UiHost::instance().replaceAll(route, args);
}

void AppRoutes::pop() { UiHost::instance().pop(); }

void AppRoutes::finishOnboarding() {
  // Must write the same key that initialRoute reads. With no storage registered the move to the
  // splash still happens, but the next start shows the onboarding again.
  if (auto* storage = ServiceRegistry::instance().find<LocalStorage>())
    detachTask(storage->write(QString::fromLatin1(kOnboardingDoneKey), true), QStringLiteral("onboarding flag"));
  UiHost::instance().replaceAll(kSplash);
}

}  // namespace vosk
