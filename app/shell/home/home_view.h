#pragma once
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>

namespace vosk {

class AppConfigBundleService;
class HomeController;
class NetworkStackProber;
class RegionService;
class VpnSessionController;

// The actions and derived values of the home page's controls that do not belong to the home
// controller: the quick links of the configuration bundle (shown while connected in the cn
// region), the mode selectors, the local proxy line, the top entries and the connect press.
class HomeView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList quickLinks READ quickLinks NOTIFY quickLinksChanged)
  Q_PROPERTY(bool quickLinksAvailable READ quickLinksAvailable NOTIFY quickLinksChanged)
  Q_PROPERTY(bool hasStackProber READ hasStackProber CONSTANT)
  Q_PROPERTY(QString networkStack READ networkStack NOTIFY networkStackChanged)
  Q_PROPERTY(bool stackProbing READ stackProbing NOTIFY networkStackChanged)
 public:
  struct Sources {
    HomeController* home = nullptr;
    VpnSessionController* vpn = nullptr;
    RegionService* region = nullptr;
    AppConfigBundleService* bundle = nullptr;
    NetworkStackProber* prober = nullptr;
  };
  explicit HomeView(Sources sources, QObject* parent = nullptr);

  QVariantList quickLinks() const { return quickLinks_; }
  // Links are configured and the detected region is cn (the connection state is the page's).
  bool quickLinksAvailable() const;
  bool hasStackProber() const { return !prober_.isNull(); }
  QString networkStack() const;  // "unknown", "v4Only", "v6Only" or "dual"
  bool stackProbing() const;

  // The connect button's press goes to the home controller; tests may take it over.
  using PressHandler = std::function<void()>;
  void setPressHandler(PressHandler handler) { press_ = std::move(handler); }

  Q_INVOKABLE void connectPressed();
  Q_INVOKABLE bool openQuickLink(const QString& url);
  Q_INVOKABLE void setRoutingMode(const QString& name);
  Q_INVOKABLE void setTunnelMode(const QString& name);
  // Copies the local proxy endpoint and confirms with "common.copied".
  Q_INVOKABLE void copyEndpoint(const QString& endpoint);
  Q_INVOKABLE void showSupportHint();
  Q_INVOKABLE void openNotifications();
  // The activity sheet lives with the referral screens, which the shell does not link: the
  // application's route set-up names its opener here. None: the activity centre's route.
  static void setActivityEntry(std::function<void()> open);
  Q_INVOKABLE void openActivity();
  Q_INVOKABLE void openTvPush();
  Q_INVOKABLE void refreshAll();

 signals:
  void quickLinksChanged();
  void networkStackChanged();

 private:
  void reloadLinks();

  QPointer<HomeController> home_;
  QPointer<VpnSessionController> vpn_;
  QPointer<RegionService> region_;
  QPointer<AppConfigBundleService> bundle_;
  QPointer<NetworkStackProber> prober_;
  QVariantList quickLinks_;
  PressHandler press_;
};

}  // namespace vosk
