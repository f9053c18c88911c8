#pragma once
#include <QObject>

namespace vosk {

// The QML side of the VPN settings screens: module "Vosk.Settings" with the singleton
// `SettingsScreens`, whose factories give each page its view over the registered services,
// made with the page (as its child) and deleted with it.
//   VpnSettingsPage.qml     vpnSettings()    "/settings/vpn"
//   DirectDomainsPage.qml   directDomains()  "/settings/vpn/direct-domains"
//   PerAppPage.qml          perApp()         "/settings/vpn/per-app"
class SettingsScreens : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kUri = "Vosk.Settings";
  explicit SettingsScreens(QObject* parent = nullptr) : QObject(parent) {}

  static void registerTypes();

  Q_INVOKABLE QObject* vpnSettings(QObject* page);
  Q_INVOKABLE QObject* directDomains(QObject* page);
  Q_INVOKABLE QObject* perApp(QObject* page);
  Q_INVOKABLE void back();
};

}  // namespace vosk
