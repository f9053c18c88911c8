#pragma once
#include "app/shell/frame/route_binding.h"

#include <QPointer>

namespace vosk {

class LoginController;
class ServiceRegistry;

// The "/login" route's binding: one LoginController built from the app-wide services
// (LocalStorage, AuthSession, SiteConfigService, CredentialsStore, InviteApi, DeviceRepository,
// DeviceService), prefilled and with the built-in invitation check started; registered while
// the route lives and handed to the page as `controller`.
class LoginBinding final : public RouteBinding {
  Q_OBJECT
 public:
  explicit LoginBinding(QObject* parent = nullptr);
  ~LoginBinding() override;

  QVariantMap pageProperties() const override;
  LoginController* controller() const;

  // A controller over the registry's services (the caller owns it).
  static LoginController* create(ServiceRegistry& registry, QObject* parent = nullptr);

 private:
  QPointer<LoginController> controller_;
};

}  // namespace vosk
