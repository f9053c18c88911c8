#pragma once
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "app/shell/frame/route_binding.h"

class QQuickWindow;

namespace vosk {

class AppLifecycle;
class HomeController;
class HomeView;
class ServiceRegistry;
class ShellTabController;

// The binding of the route "/shell": puts the tab controller and the home controller into the
// container on first lookup (again after a release), and hands the shell page what it reads —
// the two controllers, the home page's view, the VPN session, the server list, the VPN
// settings, the region and the network-stack prober — as QML properties. The nodes tab's
// controller joins through setNodesTab; the plan list controller joins when its screen exists.
class ShellBinding : public RouteBinding {
  Q_OBJECT
  Q_PROPERTY(QObject* tabs READ tabsObject CONSTANT)
  Q_PROPERTY(QObject* home READ homeObject CONSTANT)
  Q_PROPERTY(QObject* view READ viewObject CONSTANT)
  Q_PROPERTY(QObject* vpn READ vpnObject CONSTANT)
  Q_PROPERTY(QObject* servers READ serversObject CONSTANT)
  Q_PROPERTY(QObject* vpnSettings READ vpnSettingsObject CONSTANT)
  Q_PROPERTY(QObject* region READ regionObject CONSTANT)
  Q_PROPERTY(QObject* prober READ proberObject CONSTANT)
  Q_PROPERTY(QObject* nodes READ nodesObject CONSTANT)
 public:
  // The nodes tab lives with the node services, which the shell does not link: the route
  // set-up names its page and how its controller is put into the container (found when already
  // there) and taken out again when the route goes.
  struct NodesTab {
    QUrl page;
    std::function<QObject*(ShellBinding&, ServiceRegistry&)> put;
    std::function<void(ServiceRegistry&)> remove;
  };

  // Without a lifecycle it observes the registered one, else the application's state itself.
  explicit ShellBinding(ServiceRegistry& registry, AppLifecycle* lifecycle = nullptr, QObject* parent = nullptr);
  ~ShellBinding() override;

  // The profile tab's page lives with the account screens, which the shell does not link: the
  // application's route set-up names it here. Empty leaves the tab's placeholder.
  static void setProfilePageUrl(const QUrl& url);
  static QUrl profilePageUrl();
  // The plans tab's page lives with the store screens, named the same way.
  static void setPlansPageUrl(const QUrl& url);
  static void setNodesTab(NodesTab tab);

  // The page gets this binding as its `binding` (and the profile page's address); its window's
  // focus counts as a resume.
  QVariantMap pageProperties() const override;
  // A shell built ahead makes its controllers as the page reads them, but the home controller's
  // creation hook (its start-up load and notice popup) runs only once the page is shown.
  void buildingAhead() override { ahead_ = true; }
  void pageCreated(QQuickItem* page) override;

  ShellTabController* tabs();
  HomeController* home();
  HomeView* view();
  // The balance top-up of the profile tab's balance card, when the store's sheets are there.
  Q_INVOKABLE void openTopUp();

  // Focus of the window counts as a resume of the home tab.
  void attachWindow(QQuickWindow* window);
  // The route's disposal: removes and deletes the controllers this binding put.
  void release();

  QObject* tabsObject();
  QObject* homeObject();
  QObject* viewObject();
  QObject* vpnObject() const;
  QObject* serversObject() const;
  QObject* vpnSettingsObject() const;
  QObject* regionObject() const;
  QObject* proberObject() const;
  QObject* nodesObject();

 private:
  // After the page's first frame: the feature tour, unless it was done.
  void startTour(QQuickItem* page);

  ServiceRegistry& registry_;
  QPointer<AppLifecycle> lifecycle_;
  QPointer<QQuickWindow> window_;
  HomeView* view_ = nullptr;
  bool ahead_ = false;
  bool homeCreatedPending_ = false;
};

}  // namespace vosk
