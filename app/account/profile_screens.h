#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

class QQuickItem;

namespace vosk {

class ProfileAccountPort;
class ProfileCredentialsPort;

// The QML side of the profile tab and its account screens: module "Vosk.Account" with the QR
// item and the singleton `AccountScreens`, whose factories give each page its controller,
// created with the page (as its child) over the registered services and deleted with it.
//   ProfilePage.qml               profile()          (the tab shell's fourth tab)
//   ProfileEditPage.qml           profileEdit()      "/profile/edit"
//   ChangePasswordPage.qml        passwordChange()   "/profile/password"
//   TotpPage.qml                  totp()             "/profile/totp"
//   DevicesPage.qml               devices()          "/profile/devices"
class ProfileScreens : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kUri = "Vosk.Account";
  static constexpr const char* kProfilePage = "qrc:/account/qml/ProfilePage.qml";
  static constexpr const char* kProfileEditPage = "qrc:/account/qml/ProfileEditPage.qml";
  static constexpr const char* kChangePasswordPage = "qrc:/account/qml/ChangePasswordPage.qml";
  static constexpr const char* kTotpPage = "qrc:/account/qml/TotpPage.qml";
  static constexpr const char* kDevicesPage = "qrc:/account/qml/DevicesPage.qml";

  explicit ProfileScreens(QObject* parent = nullptr) : QObject(parent) {}

  // Registers the module once per process.
  static void registerTypes();

  // The remembered sign-in the password change and the account deletion keep in step
  // (the registered CredentialsStore unless another port is set; nullptr restores that).
  static void setCredentialsPort(ProfileCredentialsPort* port);
  // The server list's reload that follows a subscription-token reset.
  static void setServerListRefresh(std::function<QCoro::Task<void>()> refresh);
  // Tests: the port every controller is built with (nullptr: the registered services).
  static void setAccountPortForTest(ProfileAccountPort* port);

  Q_INVOKABLE QObject* profile(QObject* page);
  Q_INVOKABLE QObject* profileEdit(QObject* page);
  Q_INVOKABLE QObject* passwordChange(QObject* page);
  Q_INVOKABLE QObject* totp(QObject* page);
  Q_INVOKABLE QObject* devices(QObject* page);
  // Leaves the current account screen.
  Q_INVOKABLE void back();
  // The legal paragraph's links: at once, without asking; `profile.not_configured` when the
  // configuration has no address.
  Q_INVOKABLE void openLegalLink(bool terms);
  // Opens a named route, once per frame (AppNavigator.toNamedOnce).
  Q_INVOKABLE void go(const QString& route);

 private:
  // The port of a page's controller: the test's, or one over the registered services.
  static std::shared_ptr<ProfileAccountPort> newPort();
};

}  // namespace vosk
