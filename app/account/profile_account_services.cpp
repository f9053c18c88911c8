/*
 * Forwards the account screens' requests to the user, device and session services found in the
 * registry. Requests that must return a result throw a StateError when their service is absent,
 * while the refreshes and the sign-out simply finish and the plain getters return an empty string.
 * Inside a coroutine that error is kept in the task and reaches the caller at its co_await.
 */
#include "app/account/profile_account_services.h"

#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/state_error.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/service/device/device_repository.h"
#include "app/service/device/device_service.h"

namespace vosk {
namespace {

// Builds the error's text from the class name, for example "UserRepository is not registered".
StateError missing(const char* what) { return StateError(QStringLiteral("%1 is not registered").arg(QLatin1String(what))); }

}  // namespace

// Services that are not found stay null here and are dealt with at each use. The refreshServerList
// callback is not looked up, so it has to be set separately; while it is empty, the method of that
// name does nothing.
ProfileAccountServices::Parts ProfileAccountServices::fromRegistry() {
  auto& registry = ServiceRegistry::instance();
  Parts parts;
  parts.users = registry.find<UserRepository>();
  parts.userService = registry.find<UserService>();
  parts.devices = registry.find<DeviceRepository>();
  parts.deviceService = registry.find<DeviceService>();
  parts.session = registry.find<SessionController>();
  return parts;
}

// Returns a usable pointer or throws, so callers need no null check. A repository that exists but
// has no API yet gives the same error as a missing repository.
UserApi* ProfileAccountServices::userApi() const {
  if (!parts_.users || !parts_.users->api()) throw missing("UserRepository");
  return parts_.users->api();
}

QCoro::Task<bool> ProfileAccountServices::changePassword(QString current, QString next) {
  // The API is fetched anew for each request instead of being stored, so a later request uses
  // whatever the repository then offers.
  UserApi* api = userApi();
  const bool ok = co_await api->changePassword(current, next);
  co_return ok;
}

QCoro::Task<bool> ProfileAccountServices::updatePreferences(std::optional<int> autoRenewal, std::optional<int> remindExpire,
                                                            std::optional<int> remindTraffic) {
  UserApi* api = userApi();
  const bool ok = co_await api->update(autoRenewal, remindExpire, remindTraffic);
  co_return ok;
}

QCoro::Task<QString> ProfileAccountServices::resetSubscribeToken() {
  UserApi* api = userApi();
  QString token = co_await api->resetSubscribeToken();
  co_return token;
}

QCoro::Task<bool> ProfileAccountServices::deleteAccount(QString password) {
  UserApi* api = userApi();
  const bool ok = co_await api->deleteAccount(password);
  co_return ok;
}

QCoro::Task<TotpSetup> ProfileAccountServices::totpSetup() {
  UserApi* api = userApi();
  TotpSetup setup = co_await api->totpSetup();
  co_return setup;
}

QCoro::Task<bool> ProfileAccountServices::totpConfirm(QString code) {
  UserApi* api = userApi();
  const bool ok = co_await api->totpConfirm(code);
  co_return ok;
}

QCoro::Task<bool> ProfileAccountServices::totpDisable(std::optional<QString> password, std::optional<QString> code) {
  UserApi* api = userApi();
  // Both optionals are passed on as they came; whether a password or a code is needed is not
  // decided here.
  const bool ok = co_await api->totpDisable(password, code);
  co_return ok;
}

QCoro::Task<QList<Device>> ProfileAccountServices::listDevices() {
  if (!parts_.devices) throw missing("DeviceRepository");
  QList<Device> list = co_await parts_.devices->list();
  co_return list;
}

QCoro::Task<bool> ProfileAccountServices::kickDevice(QString deviceId) {
  if (!parts_.devices) throw missing("DeviceRepository");
  // The signed-in session's own request: no management token.
  const bool removed = co_await parts_.devices->kick(deviceId);
  co_return removed;
}

QCoro::Task<void> ProfileAccountServices::refreshUserInfo() {
  // Without the service the task completes at once, so a caller can await it without checking
  // first.
  if (parts_.userService) co_await parts_.userService->refreshInfo();
}

QCoro::Task<void> ProfileAccountServices::refreshServerList() {
  if (parts_.refreshServerList) co_await parts_.refreshServerList();
}

QCoro::Task<void> ProfileAccountServices::signOut() {
  if (parts_.session) co_await parts_.session->logout();
}

QString ProfileAccountServices::currentDeviceId() const {
  // The order matters: the service is tested before it is asked for an identity, and the identity
  // before its id is read.
  if (!parts_.deviceService || !parts_.deviceService->identity()) return QString();
  return parts_.deviceService->identity()->deviceId;
}

QString ProfileAccountServices::accountEmail() const {
  // Without a service or a loaded user the result is empty, so callers must expect an empty
  // address.
  if (!parts_.userService || !parts_.userService->user()) return QString();
  return parts_.userService->user()->email;
}

}  // namespace vosk
