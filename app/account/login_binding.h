#pragma once
class QObject;

namespace vosk {

class LoginController;
class ServiceRegistry;

// The "/login" route's binding: one LoginController built from the app-wide services
// (LocalStorage, AuthSession, SiteConfigService, CredentialsStore, InviteApi, DeviceRepository,
// DeviceService), initialised (prefilled, built-in invitation check started). The caller owns it
// and deletes it with the route.
class LoginBinding {
 public:
  static LoginController* create(ServiceRegistry& registry, QObject* parent = nullptr);
};

}  // namespace vosk
