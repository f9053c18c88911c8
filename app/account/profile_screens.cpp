/*
 * Builds the controller behind each account page and joins it to the services registered at that
 * moment. QML calls a factory of the AccountScreens singleton with its page; the factory creates
 * the controller as the page's child, pushes the current values in, subscribes to later changes
 * where there are any and returns it. Pages that send account requests also get a port from
 * newPort(). The overrides in the anonymous namespace are read when a page is created, so a change
 * reaches later pages only. registerTypes() has to run before QML imports the module.
 */
#include "app/account/profile_screens.h"

#include "app/account/device_list_controller.h"
#include "app/account/password_change_controller.h"
#include "app/account/profile_account_services.h"
#include "app/account/profile_controller.h"
#include "app/account/profile_credentials.h"
#include "app/account/profile_edit_controller.h"
#include "app/account/profile_links.h"
#include "app/account/totp_controller.h"
#include "app/account/totp_qr_item.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/shell/frame/app_navigator.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/user_service.h"
#include "app/service/device/device_environment.h"
#include "app/service/data/ticket_service.h"
#include "app/vpn/region_service.h"
#include "vosk_version.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace vosk {
namespace {

ProfileCredentials g_defaultCredentials;
// Never null: setCredentialsPort() puts the default's address back for nullptr, so the factories
// pass it on without a check. The pointer does not own the port.
ProfileCredentialsPort* g_credentials = &g_defaultCredentials;
// Not owned. While it is set, newPort() hands out this object and asks neither the registry nor
// the server list refresh.
ProfileAccountPort* g_testPort = nullptr;
// A function-local static is built on first use, so the refresh can be set at any point of
// start-up. It begins empty, and newPort() copies it into each new port.
std::function<QCoro::Task<void>()>& serverListRefresh() {
  static std::function<QCoro::Task<void>()> refresh;
  return refresh;
}

// Keeps the QML engine from garbage-collecting an object that an invokable method returns.
// Deletion is then left to the parent, so a controller made with a null page would have nobody to
// delete it.
template <typename T>
T* owned(T* object) {
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

// Follows the user service's record (and subscription) for as long as `target` lives.
template <typename T>
void followUser(T* target) {
  auto* users = ServiceRegistry::instance().find<UserService>();
  if (!users) return;
  // The current value is pushed by hand because the signal reports only later changes. With
  // `target` as the context object the connection ends when the controller is destroyed, so the
  // lambda never runs on a dead pointer.
  target->setUser(users->user());
  QObject::connect(users, &UserService::userChanged, target, [target, users] { target->setUser(users->user()); });
}

}  // namespace

void ProfileScreens::registerTypes() {
  // Later calls return at once. The flag is a plain bool, so the calls have to come from one
  // thread.
  static bool done = false;
  if (done) return;
  done = true;
  qmlRegisterType<TotpQrItem>(kUri, 1, 0, "TotpQrCode");
  // The controllers are registered by name only: QML can refer to the type, but creating one there
  // fails with the given text, because only a factory supplies the services it works on.
  qmlRegisterUncreatableType<ProfileController>(kUri, 1, 0, "ProfileController", QStringLiteral("from AccountScreens"));
  qmlRegisterUncreatableType<ProfileEditController>(kUri, 1, 0, "ProfileEditController", QStringLiteral("from AccountScreens"));
  qmlRegisterUncreatableType<PasswordChangeController>(kUri, 1, 0, "PasswordChangeController",
                                                       QStringLiteral("from AccountScreens"));
  qmlRegisterUncreatableType<TotpController>(kUri, 1, 0, "TotpController", QStringLiteral("from AccountScreens"));
  qmlRegisterUncreatableType<DeviceListController>(kUri, 1, 0, "DeviceListController", QStringLiteral("from AccountScreens"));
  // The callback makes one instance for each engine, and that engine owns it. The ports and the
  // refresh are file-level state, so all engines share them.
  qmlRegisterSingletonType<ProfileScreens>(kUri, 1, 0, "AccountScreens",
                                           [](QQmlEngine*, QJSEngine*) -> ProfileScreens* { return new ProfileScreens(); });
}

void ProfileScreens::setCredentialsPort(ProfileCredentialsPort* port) { g_credentials = port ? port : &g_defaultCredentials; }
void ProfileScreens::setServerListRefresh(std::function<QCoro::Task<void>()> refresh) { serverListRefresh() = std::move(refresh); }
void ProfileScreens::setAccountPortForTest(ProfileAccountPort* port) { g_testPort = port; }

std::shared_ptr<ProfileAccountPort> ProfileScreens::newPort() {
  // The empty deleter leaves ownership with the test, whose port must therefore outlive the
  // controllers and their running requests.
  if (g_testPort) return std::shared_ptr<ProfileAccountPort>(g_testPort, [](ProfileAccountPort*) {});
  ProfileAccountServices::Parts parts = ProfileAccountServices::fromRegistry();
  parts.refreshServerList = serverListRefresh();
  // Owned by the page's controller and by each of its requests: a request outlives a popped page.
  return std::make_shared<ProfileAccountServices>(std::move(parts));
}

QObject* ProfileScreens::profile(QObject* page) {
  auto& registry = ServiceRegistry::instance();
  auto* controller = owned(new ProfileController(page));
  followUser(controller);
  if (auto* users = registry.find<UserService>()) {
    // The subscription has its own signal, so it is pushed and followed separately from the user
    // record.
    controller->setSubscription(users->subscription());
    connect(users, &UserService::subscriptionChanged, controller,
            [controller, users] { controller->setSubscription(users->subscription()); });
  }
  controller->setSettings(registry.find<AppSettings>());
  controller->setStorage(registry.find<LocalStorage>());
  const DeviceEnvironment env = DeviceEnvironment::platformDefaults();
  // Both the inviteCode function and its result may be absent; either way the controller gets an
  // empty string.
  controller->setPackageInfo(QCoreApplication::applicationVersion(), QStringLiteral(VOSK_BUILD_TEXT),
                             env.inviteCode ? env.inviteCode().value_or(QString()) : QString());
  ProfileController::Hooks hooks;
  // The lambda captures nothing and looks the service up when called, so the suspended coroutine
  // depends neither on the hook object nor on this page. A missing user service counts as success.
  hooks.refreshUser = []() -> QCoro::Task<bool> {
    auto* users = ServiceRegistry::instance().find<UserService>();
    if (!users) co_return true;
    const bool ok = co_await users->refresh(false);
    co_return ok;
  };
  // Without a ticket service the unseen mark is not set here and the refreshTickets hook stays
  // empty.
  if (auto* tickets = registry.find<TicketService>()) {
    // The tickets entry's "New reply" pill follows the list and the seen marks.
    const auto follow = [controller, tickets] { controller->setUnseenReply(tickets->hasUnseenReply()); };
    follow();
    connect(tickets, &TicketService::ticketsChanged, controller, follow);
    connect(tickets, &TicketService::seenVersionChanged, controller, follow);
    // What refresh() returns is not looked at: the hook yields true as soon as it has finished.
    hooks.refreshTickets = []() -> QCoro::Task<bool> {
      if (auto* tickets = ServiceRegistry::instance().find<TicketService>()) co_await tickets->refresh();
      co_return true;
    };
  }
  // Looked up at each use, so a bundle registered after the page was opened is still found.
  const auto bundle = [] { return ServiceRegistry::instance().find<AppConfigBundleService>(); };
  hooks.openWebsite = [bundle] {
    auto* regions = ServiceRegistry::instance().find<RegionService>();
    // Without a region service the flag is false, which selects the "DEFAULT" address. The
    // built-in address is used only when the configuration yields none.
    const QString address = ProfileLinks::websiteUrl(bundle(), regions && regions->isCn()).value_or(ProfileLinks::builtInWebsite());
    detachTask(ProfileLinks::openExternal(address, ProfileLinks::systemOpener()), QStringLiteral("web site link"));
  };
  // Shared by the two legal hooks. Without a bundle it ends in a toast before anything is asked;
  // with one it goes through openExternal(), which asks first, while openLegalLink() opens at
  // once.
  const auto legal = [bundle](bool terms) {
    if (!bundle()) {
      UiHost::instance().toast(AppToastType::info, TextLookup::text(QStringLiteral("profile.not_configured")));
      return;
    }
    const QString address = terms ? ProfileLinks::termsUrl(bundle()) : ProfileLinks::privacyUrl(bundle());
    detachTask(ProfileLinks::openExternal(address, ProfileLinks::systemOpener()), QStringLiteral("legal link"));
  };
  hooks.openTerms = [legal] { legal(true); };
  hooks.openPrivacy = [legal] { legal(false); };
  controller->setHooks(std::move(hooks));
  return controller;
}

QObject* ProfileScreens::profileEdit(QObject* page) {
  auto* controller = owned(new ProfileEditController(newPort(), g_credentials, page));
  followUser(controller);
  return controller;
}

QObject* ProfileScreens::passwordChange(QObject* page) {
  return owned(new PasswordChangeController(newPort(), g_credentials, page));
}

QObject* ProfileScreens::totp(QObject* page) { return owned(new TotpController(newPort(), page)); }

QObject* ProfileScreens::devices(QObject* page) {
  auto* controller = owned(new DeviceListController(newPort(), ServiceRegistry::instance().find<LocalStorage>(), page));
  if (auto* users = ServiceRegistry::instance().find<UserService>()) {
    // A signed-out state, with no user record, gives a limit of 0. The lambda runs once now and
    // again on each change of the user.
    const auto apply = [controller, users] { controller->setDeviceLimit(users->user() ? users->user()->deviceLimit : 0); };
    apply();
    connect(users, &UserService::userChanged, controller, apply);
  }
  // Comes last, when the limit and its subscription are already in place.
  controller->open();
  return controller;
}

void ProfileScreens::back() { UiHost::instance().pop(); }
void ProfileScreens::openLegalLink(bool terms) {
  auto* bundle = ServiceRegistry::instance().find<AppConfigBundleService>();
  QString address;
  // Without a bundle the address stays empty; an empty address has no host, so openLegal() answers
  // it with its failure toast.
  if (bundle) address = terms ? ProfileLinks::termsUrl(bundle) : ProfileLinks::privacyUrl(bundle);
  ProfileLinks::openLegal(address, ProfileLinks::systemOpener());
}

void ProfileScreens::go(const QString& route) { AppNavigator::toNamedOnce(route); }

}  // namespace vosk
