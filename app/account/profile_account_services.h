/*
 * Carries out the account screens' requests over a set of services given once at construction.
 * fromRegistry() supplies a Parts value, the constructor moves it into parts_, and the port's
 * methods are declared over that one shared set.
 */
#pragma once
#include "app/account/profile_account_port.h"

#include <QPointer>
#include <functional>

namespace vosk {

class DeviceRepository;
class DeviceService;
class SessionController;
class UserRepository;
class UserService;

// The account screens' port over the registered services.
class ProfileAccountServices final : public ProfileAccountPort {
 public:
  // Every pointer starts as null and is borrowed: nothing here deletes it, so the services must
  // outlive the object built from them.
  struct Parts {
    UserRepository* users = nullptr;
    UserService* userService = nullptr;
    DeviceRepository* devices = nullptr;
    DeviceService* deviceService = nullptr;
    SessionController* session = nullptr;
    // The server list's reload after a token reset; none until a server list is registered.
    std::function<QCoro::Task<void>()> refreshServerList;
  };

  explicit ProfileAccountServices(Parts parts) : parts_(std::move(parts)) {}
  // From the dependency container.
  static Parts fromRegistry();

  QCoro::Task<bool> changePassword(QString current, QString next) override;
  // ProfileEditController::saveTask fills exactly one of the three and leaves the others empty.
  QCoro::Task<bool> updatePreferences(std::optional<int> autoRenewal, std::optional<int> remindExpire,
                                      std::optional<int> remindTraffic) override;
  QCoro::Task<QString> resetSubscribeToken() override;
  QCoro::Task<bool> deleteAccount(QString password) override;
  QCoro::Task<TotpSetup> totpSetup() override;
  QCoro::Task<bool> totpConfirm(QString code) override;
  QCoro::Task<bool> totpDisable(std::optional<QString> password, std::optional<QString> code) override;
  QCoro::Task<QList<Device>> listDevices() override;
  QCoro::Task<bool> kickDevice(QString deviceId) override;
  QCoro::Task<void> refreshUserInfo() override;
  // Calling an empty std::function throws, so the hook in parts_ has to be tested before it is
  // run.
  QCoro::Task<void> refreshServerList() override;
  QCoro::Task<void> signOut() override;
  QString currentDeviceId() const override;
  QString accountEmail() const override;

 private:
  UserApi* userApi() const;
  Parts parts_;
};

}  // namespace vosk
