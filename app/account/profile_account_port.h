#pragma once
#include "app/service/data/user_api.h"
#include "app/service/models/device.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace vosk {

// What the profile, maintenance, two-factor and devices screens ask of the service and the
// session. One port, so that the controllers run against a fake in tests and against the
// registered services in the application (ProfileAccountServices).
class ProfileAccountPort {
 public:
  virtual ~ProfileAccountPort() = default;

  virtual QCoro::Task<bool> changePassword(QString current, QString next) = 0;
  virtual QCoro::Task<bool> updatePreferences(std::optional<int> autoRenewal, std::optional<int> remindExpire,
                                              std::optional<int> remindTraffic) = 0;
  virtual QCoro::Task<QString> resetSubscribeToken() = 0;
  virtual QCoro::Task<bool> deleteAccount(QString password) = 0;
  virtual QCoro::Task<TotpSetup> totpSetup() = 0;
  virtual QCoro::Task<bool> totpConfirm(QString code) = 0;
  virtual QCoro::Task<bool> totpDisable(std::optional<QString> password, std::optional<QString> code) = 0;
  virtual QCoro::Task<QList<Device>> listDevices() = 0;
  virtual QCoro::Task<bool> kickDevice(QString deviceId) = 0;

  // Never fail towards the caller.
  virtual QCoro::Task<void> refreshUserInfo() = 0;
  virtual QCoro::Task<void> refreshServerList() = 0;
  virtual QCoro::Task<void> signOut() = 0;

  // This installation's device id, empty when it has none.
  virtual QString currentDeviceId() const = 0;
  // The signed-in account's e-mail, empty without user info.
  virtual QString accountEmail() const = 0;
};

// The remembered sign-in of the account, kept by the sign-in side: updated after a password
// change, forgotten after the account's deletion. The application wires it to the credentials
// store; without one nothing is remembered to update.
class ProfileCredentialsPort {
 public:
  virtual ~ProfileCredentialsPort() = default;
  virtual QCoro::Task<void> passwordChanged(QString email, QString newPassword) = 0;
  virtual QCoro::Task<void> accountDeleted(QString email) = 0;
};

}  // namespace vosk
