/*
 * Builds the sign-in controller from the services in the registry, publishes it there for the life
 * of the binding and withdraws it at the end. The controller gets callbacks for removing a device
 * and for reading the current device id, so it needs no device service of its own.
 */
#include "app/account/login_binding.h"

#include "app/account/auth_session.h"
#include "app/account/credentials_store.h"
#include "app/account/invite_api.h"
#include "app/account/login_controller.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/service/data/site_config_service.h"
#include "app/service/device/device_environment.h"
#include "app/service/device/device_repository.h"
#include "app/service/device/device_service.h"

#include <QVariantMap>

#include <stdexcept>

namespace vosk {
namespace {

// Being a coroutine, it reports a missing repository through the awaited task and not at the call.
// The texts are taken by value so that they live in its frame for the whole request.
QCoro::Task<bool> kickWith(DeviceRepository* devices, QString deviceId, QString token) {
  if (!devices) throw std::runtime_error("no device repository");
  QCoro::Task<bool> request = devices->kick(deviceId, token.isEmpty() ? std::nullopt : std::optional<QString>(token));
  co_return co_await std::move(request);
}

}  // namespace

LoginBinding::LoginBinding(QObject* parent) : RouteBinding(parent) {
  // No parent is passed, so the destructor has to delete the controller.
  controller_ = create(ServiceRegistry::instance());
  ServiceRegistry::instance().putExternal<LoginController>(controller_.data());
}

LoginBinding::~LoginBinding() {
  auto& registry = ServiceRegistry::instance();
  // The entry is removed only while it still points to this controller; one that has been
  // registered in its place stays.
  if (registry.find<LoginController>() == controller_.data()) registry.remove<LoginController>();
  // Later: the route usually goes inside one of the controller's own steps (the move to "/shell").
  if (controller_) controller_->deleteLater();
}

LoginController* LoginBinding::controller() const { return controller_.data(); }

QVariantMap LoginBinding::pageProperties() const {
  return {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller_.data())}};
}

LoginController* LoginBinding::create(ServiceRegistry& registry, QObject* parent) {
  LoginController::Dependencies deps;
  deps.storage = registry.find<LocalStorage>();
  deps.session = registry.find<AuthSession>();
  deps.site = registry.find<SiteConfigService>();
  deps.credentials = registry.find<CredentialsStore>();
  deps.invites = registry.find<InviteApi>();
  DeviceRepository* devices = registry.find<DeviceRepository>();
  deps.kickDevice = [devices](QString deviceId, QString token) { return kickWith(devices, deviceId, token); };
  // The service and its identity are looked up at each call, so an identity that appears after the
  // controller was built is still found. Until then the id is empty. The registry is held by
  // reference and must outlive the controller.
  deps.currentDeviceId = [&registry]() -> QString {
    auto* service = registry.find<DeviceService>();
    if (!service || !service->identity()) return {};
    return service->identity()->deviceId;
  };
  deps.builtInInviteCode = DeviceEnvironment::platformDefaults().inviteCode().value_or(QString());
  auto* controller = new LoginController(std::move(deps), parent);
  controller->init();
  return controller;
}

}  // namespace vosk
