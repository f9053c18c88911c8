#pragma once
#include "app/foundation/bootstrap.h"
#include "app/shell/boot/bootstrap_failure_app.h"
#include "app/shell/frame/qml_ui_host.h"
#include "app/shell/frame/quick_window_manager.h"
#include "app/shell/theme/app_theme.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>
#include <vector>

namespace vosk {

class AppThemeFollower;
class QuickFrameClock;
class SlicedIncubationController;
class ServiceRegistry;

// The bootstrap's host over the window and QML engine that the desktop host hands to the
// application: it defers the first frame by keeping the window hidden and its content
// invisible, starts the application root into the window (the frame and its first route; the
// app-wide services are bound after the first frame), or the boot-failure app instead.
class QuickBootstrapHost final : public QObject, public BootstrapHost {
  Q_OBJECT
 public:
  static constexpr const char* kRootUrl = "qrc:/shell/qml/root/AppRoot.qml";
  static constexpr const char* kFailureAppUrl = "qrc:/shell/qml/boot/BootFailureApp.qml";
  static constexpr int kFirstFrameWaitMs = 2000;

  QuickBootstrapHost(QQmlEngine* engine, QQuickWindow* window, QStringList args, QObject* parent = nullptr);
  ~QuickBootstrapHost() override;

  // Runs Bootstrap::main; returns at its first wait.
  void start();

  // The app-wide services: registered once per start of the application root, when the first
  // route asks for them (after the first frame); released before a retried start opens new
  // stores. The entry registers here what needs what only it holds (the host's channels).
  void setRegisterServices(std::function<void(ServiceRegistry&)> registerServices) {
    registerServices_ = std::move(registerServices);
  }
  void setReleaseServices(std::function<void()> releaseServices) { releaseServices_ = std::move(releaseServices); }
  // Registers the services unless done for this start; a failure goes the bootstrap's failure
  // path (the boot-failure app) and gives false.
  bool bindServices();
  // Runs `fn` on the event loop once the first frame has been presented (at once when it has,
  // or when the window starts hidden).
  void afterFirstFrame(std::function<void()> fn);
  QmlUiHost& uiHost() { return uiHost_; }

  WindowManager& windowManager() override { return windowManager_; }
  void deferFirstFrame() override;
  void allowFirstFrame() override;
  QCoro::Task<void> runAppRoot(BootStores stores) override;
  void runFailureApp(std::exception_ptr error, std::function<QCoro::Task<void>()> retry) override;
  QByteArray screenshot() const override;
  QString currentRoute() const override { return uiHost_.currentRoute(); }

  Bootstrap& bootstrap() { return *bootstrap_; }
  QQuickItem* rootItem() const { return root_; }
  QQuickItem* failureItem() const { return failureItem_; }
  BootstrapFailureApp* failureApp() const { return failureApp_; }
  AppTheme* theme() const { return theme_; }

 private:
  QQuickItem* createItem(const QString& url, const QVariantMap& properties);
  void removeFailureApp();
  void removeRoot();
  void releaseServices();
  void onFrameSwapped();
  void markFirstFrameShown();
  void loadIconFontBeforeText();
  bool event(QEvent* event) override;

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
  bool firstFrameShown_ = false;
  std::vector<std::function<void()>> afterFirstFrame_;
  std::vector<std::function<void()>> firstFrameDue_;  // posted, not yet run
  std::function<void(ServiceRegistry&)> registerServices_;
  std::function<void()> releaseServices_;
  bool servicesBound_ = false;
  std::unique_ptr<SlicedIncubationController> incubation_;  // the engine's, while this host lives
  QmlUiHost uiHost_;
  QuickFrameClock* frameClock_ = nullptr;
};

}  // namespace vosk
