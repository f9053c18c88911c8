#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <functional>

namespace vosk {

class VpnSettings;

// An application the per-app list can name.
struct InstalledApp {
  QString id;     // the value stored in the per-app lists
  QString label;  // display name
  bool system = false;
};

// The per-app list screen ("/settings/vpn/per-app"): which applications use the VPN (whitelist
// and all modes) or bypass it (blacklist mode), with a search, two filters and the bulk
// selection. On this desktop the installed-application source yields nothing, so the page ends
// in its empty state; editing is never locked here.
class PerAppView : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY appsChanged)
  Q_PROPERTY(bool hasApps READ hasApps NOTIFY appsChanged)
  Q_PROPERTY(QString mode READ mode NOTIFY selectionChanged)
  Q_PROPERTY(QVariantList visibleApps READ visibleAppsVariant NOTIFY viewChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(int totalCount READ totalCount NOTIFY viewChanged)
  Q_PROPERTY(bool hideSystem READ hideSystem NOTIFY viewChanged)
  Q_PROPERTY(bool onlySelected READ onlySelected NOTIFY viewChanged)
  Q_PROPERTY(bool filtersOn READ filtersOn NOTIFY viewChanged)
  Q_PROPERTY(bool locked READ locked CONSTANT)

 public:
  static constexpr int kConfirmSelectAt = 30;
  using Source = std::function<QCoro::Task<QList<InstalledApp>>()>;

  // Without a source, the platform's: none on this desktop.
  PerAppView(VpnSettings* settings, Source source = {}, QObject* parent = nullptr);

  bool loading() const { return loading_; }
  bool hasApps() const { return !apps_.isEmpty(); }
  QString mode() const;
  const QList<InstalledApp>& apps() const { return apps_; }
  QList<InstalledApp> visibleApps() const;
  QVariantList visibleAppsVariant() const;
  int selectedCount() const;
  int totalCount() const;
  bool hideSystem() const { return hideSystem_; }
  bool onlySelected() const { return onlySelected_; }
  bool filtersOn() const { return hideSystem_ || onlySelected_; }
  bool locked() const { return false; }

  QCoro::Task<void> loadApps();
  QCoro::Task<void> selectVisible();
  QCoro::Task<void> toggle(QString id);
  QCoro::Task<void> clear();

  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void toggleHideSystem();
  Q_INVOKABLE void toggleOnlySelected();
  Q_INVOKABLE void toggleApp(const QString& id);
  Q_INVOKABLE void selectVisibleApps();
  Q_INVOKABLE void clearSelection();

 signals:
  void appsChanged();
  void viewChanged();
  void selectionChanged();

 private:
  QSet<QString> selectedSet() const;
  QCoro::Task<void> save(QStringList ids);

  QPointer<VpnSettings> settings_;
  Source source_;
  bool loading_ = true;
  QList<InstalledApp> apps_;
  QString query_;
  bool hideSystem_ = true;
  bool onlySelected_ = false;
};

}  // namespace vosk
