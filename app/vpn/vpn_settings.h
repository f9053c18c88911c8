#pragma once
#include "app/vpn/direct_domain_rules.h"
#include "app/vpn/tun_settings.h"
#include "app/vpn/vpn_enums.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace vosk {

class LocalStorage;

// The user's VPN preferences, loaded from LocalStorage once and written back on every change.
// Every writer updates the observable value before its storage write completes, so screens and
// the connect flow see the new value at once.
class VpnSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString region READ regionName NOTIFY regionChanged)
  Q_PROPERTY(bool regionLocked READ regionLocked NOTIFY regionLockedChanged)
  Q_PROPERTY(QString ipStack READ ipStackName NOTIFY ipStackChanged)
  Q_PROPERTY(QString tunStack READ tunStackName NOTIFY tunSettingsChanged)
  Q_PROPERTY(bool strictRoute READ strictRouteOn NOTIFY tunSettingsChanged)
  Q_PROPERTY(int tunMtu READ tunMtuOrZero NOTIFY tunSettingsChanged)
  Q_PROPERTY(QString perAppMode READ perAppModeName NOTIFY perAppModeChanged)
  Q_PROPERTY(QStringList perAppPackages READ perAppPackages NOTIFY perAppPackagesChanged)
  Q_PROPERTY(QStringList perAppExcluded READ perAppExcluded NOTIFY perAppExcludedChanged)
  Q_PROPERTY(int mixedPort READ mixedPort NOTIFY mixedPortChanged)
  Q_PROPERTY(QStringList directDomains READ directDomains NOTIFY directDomainsChanged)

 public:
  static constexpr int kDefaultMixedPort = 2080;

  explicit VpnSettings(LocalStorage& storage, QObject* parent = nullptr);
  ~VpnSettings() override;

  // Reads every key once (the start hook); unreadable values keep their defaults.
  void load();

  CoreRegion region() const { return region_; }
  CoreRegion regionValue() const { return region_; }
  bool regionLocked() const { return regionLocked_; }
  VpnIpStack ipStack() const { return ipStack_; }
  const TunSettings& tunSettings() const { return tunSettings_; }
  PerAppMode perAppMode() const { return perAppMode_; }
  QStringList perAppPackages() const { return perAppPackages_; }
  QStringList perAppExcluded() const { return perAppExcluded_; }
  // The list the per-app mode uses: the excluded list in blacklist mode, else the packages.
  QStringList perAppList() const;
  int mixedPort() const { return mixedPort_; }
  QStringList directDomains() const { return directDomains_; }

  QString regionName() const;
  QString ipStackName() const;
  QString tunStackName() const;
  bool strictRouteOn() const;
  int tunMtuOrZero() const;
  QString perAppModeName() const;

  QCoro::Task<void> setIpStack(VpnIpStack stack);
  // Callers pass none for "on": only an explicit off is stored.
  QCoro::Task<void> setStrictRoute(std::optional<bool> strictRoute);
  QCoro::Task<void> setTunStack(std::optional<QString> stack);  // unknown names are ignored
  QCoro::Task<void> setTunMtu(std::optional<int> mtu);          // outside 1..65535 ignored
  QCoro::Task<void> resetTunSettings();
  QCoro::Task<void> setMixedPort(int port);                     // outside 1..65535 → 2080
  QCoro::Task<void> setRegionUnlessLocked(CoreRegion region);
  QCoro::Task<void> savePerAppSelection(QStringList identifiers);
  // Stores the identifiers de-duplicated and sorted under key (one of the two per-app list keys).
  QCoro::Task<void> savePerAppList(QString key, QStringList identifiers);

  // Direct domains: the translated error text, or none when the entry was added.
  QCoro::Task<std::optional<QString>> addDirectDomain(QString text);
  QCoro::Task<void> removeDirectDomain(QString entry);
  QCoro::Task<void> clearDirectDomains();
  struct ImportResult {
    int added = 0;
    int skipped = 0;
  };
  QCoro::Task<ImportResult> importDirectDomains(QString text);
  QCoro::Task<void> saveDirectDomains();

  // The stored spellings of the session controller's modes.
  static QString storedTunnelMode(TunnelMode mode);   // "tun" / "system_proxy"
  static TunnelMode tunnelModeFromStored(const QString& value);
  static QString storedRoutingMode(RoutingMode mode);  // "smart" / "proxy"
  static RoutingMode routingModeFromStored(const QString& value);

 signals:
  void regionChanged();
  void regionLockedChanged();
  void ipStackChanged();
  void tunSettingsChanged();
  void perAppModeChanged();
  void perAppPackagesChanged();
  void perAppExcludedChanged();
  void mixedPortChanged();
  void directDomainsChanged();

 private:
  void setTun(const TunSettings& value);
  QCoro::Task<void> writeTun();
  bool loadStringList(const QString& key, QStringList& into);

  LocalStorage& storage_;
  CoreRegion region_ = CoreRegion::global;
  bool regionLocked_ = false;
  VpnIpStack ipStack_ = VpnIpStack::auto_;
  TunSettings tunSettings_;
  PerAppMode perAppMode_ = PerAppMode::all;
  QStringList perAppPackages_;
  QStringList perAppExcluded_;
  int mixedPort_ = kDefaultMixedPort;
  QStringList directDomains_;
};

}  // namespace vosk
