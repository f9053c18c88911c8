#pragma once
#include "app/foundation/bootstrap.h"
#include "app/shell/boot/bootstrap_failure_app.h"
#include "app/shell/frame/quick_window_manager.h"
#include "app/shell/theme/app_theme.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>

namespace vosk {

class AppThemeFollower;
class ServiceRegistry;

// The bootstrap's host over the window and QML engine that the desktop host hands to the
// application: it defers the first frame by keeping the window hidden and its content
// invisible, starts the application root into the window, or the boot-failure app instead.
class QuickBootstrapHost final : public QObject, public BootstrapHost {
  Q_OBJECT
 public:
  static constexpr const char* kRootUrl = "qrc:/shell/qml/root/AppRoot.qml";
  static constexpr const char* kFailureAppUrl = "qrc:/shell/qml/boot/BootFailureApp.qml";

  QuickBootstrapHost(QQmlEngine* engine, QQuickWindow* window, QStringList args, QObject* parent = nullptr);
  ~QuickBootstrapHost() override;

  // Runs Bootstrap::main; returns at its first wait.
  void start();

  // Runs each time the application root is about to start, once the stores are registered:
  // the entry registers here the services that need what only it holds (the host's channels).
  void setRegisterServices(std::function<void(ServiceRegistry&)> registerServices) {
    registerServices_ = std::move(registerServices);
  }

  WindowManager& windowManager() override { return windowManager_; }
  void deferFirstFrame() override;
  void allowFirstFrame() override;
  QCoro::Task<void> runAppRoot(BootStores stores) override;
  void runFailureApp(std::exception_ptr error, std::function<QCoro::Task<void>()> retry) override;
  QByteArray screenshot() const override;

  Bootstrap& bootstrap() { return *bootstrap_; }
  QQuickItem* rootItem() const { return root_; }
  QQuickItem* failureItem() const { return failureItem_; }
  BootstrapFailureApp* failureApp() const { return failureApp_; }
  AppTheme* theme() const { return theme_; }

 private:
  QQuickItem* createItem(const QString& url, const QVariantMap& properties);
  void removeFailureApp();

  QPointer<QQmlEngine> engine_;
  QPointer<QQuickWindow> window_;
  QStringList args_;
  QuickWindowManager windowManager_;
  std::unique_ptr<Bootstrap> bootstrap_;
  QPointer<QQuickItem> root_;
  QPointer<QQuickItem> failureItem_;
  QPointer<BootstrapFailureApp> failureApp_;
  AppTheme* theme_ = nullptr;
  std::unique_ptr<AppThemeFollower> themeFollower_;
  bool reportedFirstFrame_ = false;
  std::function<void(ServiceRegistry&)> registerServices_;
};

}  // namespace vosk
