#pragma once
#include "app/foundation/secret_store.h"

#include <QCoro/QCoroFwd>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace vosk {

// The signed-in state: the authorization value sent with every request and the signed-in flag
// that screens and services watch. Restores the stored value at start; ends a session by the
// user's logout (which also signs the device out on the service) or by a forced clear after an
// authorization error, a device kick or ban, or a local data reset. Both sweep every
// per-account service and send the user to the sign-in screen.
class SessionController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString authData READ authData NOTIFY authDataChanged)
  Q_PROPERTY(QString token READ token NOTIFY tokenChanged)
  Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY loggedInChanged)
 public:
  static constexpr const char* kTokenName = "auth_token";
  static constexpr qint64 kServerLogoutLimitMs = 3'000;

  explicit SessionController(SecretStore* secureStorage, QObject* parent = nullptr);
  ~SessionController() override;

  QString authData() const { return authData_; }
  // The second token string of a session opened by a sign-in (not kept across starts).
  QString token() const { return token_; }
  bool loggedIn() const { return loggedIn_; }
  bool suppressLoginRedirect() const { return suppressLoginRedirect_; }
  void setSuppressLoginRedirect(bool suppress) { suppressLoginRedirect_ = suppress; }

  // Sign-in sets these (and stores the value itself).
  void setAuthData(const QString& value);
  void setToken(const QString& value);
  void setLoggedIn(bool value);

  // Starts the restore; restoreDone() completes with it.
  void onInit();
  QCoro::Task<void> restoreDone();
  QCoro::Task<void> restore();  // never fails
  QCoro::Task<void> logout();   // never fails
  void clearSession(std::optional<QString> reason = std::nullopt, std::optional<QString> path = std::nullopt);
  void resetSessionState();

  // A SessionController is registered and signed in.
  static bool isLoggedIn();

 signals:
  void authDataChanged();
  void tokenChanged();
  void loggedInChanged();

 private:
  void goToLogin();
  SecretStore* storage_;
  QString authData_;
  QString token_;
  bool loggedIn_ = false;
  bool suppressLoginRedirect_ = false;
  struct RestoreState;
  std::shared_ptr<RestoreState> restore_;
};

}  // namespace vosk
