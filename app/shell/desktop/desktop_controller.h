#pragma once
// The client's Windows desktop behaviour: the window lives in the notification area (its close
// hides it, a start with --minimized hides it after the first frame, only the tray's quit or an
// installer's hand-off end the program), the tray icon and menu, the log-on task that starts the
// program with the system, and the caption buttons of the client's own title bar.
#include "app/foundation/app_quit.h"
#include "app/foundation/clock.h"
#include "app/foundation/desktop_shell.h"
#include "app/foundation/window_manager.h"
#include "app/shell/desktop/tray_service.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace vosk {

class CommandRunner;
class DesktopNodeSource;
class LocalStorage;
class SessionController;
class VpnSessionController;
class VpnSettings;

class DesktopController : public QObject, public DesktopShell, public AppQuit {
  Q_OBJECT
  Q_PROPERTY(bool launchAtStartup READ launchAtStartup NOTIFY launchAtStartupChanged)
  Q_PROPERTY(bool launchAtStartupSupported READ launchAtStartupSupported NOTIFY launchAtStartupSupportedChanged)
 public:
  static constexpr const char* kLaunchAtStartupKey = "desktop.launch_at_startup";
  static constexpr const char* kTaskName = "VoskVPN";
  static constexpr qint64 kTrayRefreshMs = 150;
  static constexpr qint64 kNodeSwitchPauseMs = 300;
  static constexpr qint64 kStopSettleMs = 3000;

  // The services of the signed-in part of the application, attached by the binding once it has
  // made them (the window behaviour runs from the first frame, before they exist).
  struct Services {
    SessionController* session = nullptr;
    VpnSessionController* vpn = nullptr;
    DesktopNodeSource* servers = nullptr;
    VpnSettings* vpnSettings = nullptr;
  };

  DesktopController(LocalStorage* storage, WindowManager& window, QObject* parent = nullptr);
  ~DesktopController() override;

  // What the platform provides; each has a default (Qt's tray under the widgets application, the
  // platform's command runner, the running program, the platform's hand-off folder).
  void setTrayService(TrayService* tray);
  void setCommandRunner(CommandRunner* runner) { runner_ = runner; }
  void setProgramPath(const QString& path) { programPath_ = path; }
  void setSchedulerPath(const QString& path) { schedulerPath_ = path; }
  void setHandoffFolder(const QString& folder) { handoffFolder_ = folder; }
  QString handoffFolder() const;

  void attach(const Services& services);
  void detach();

  // DesktopShell
  QCoro::Task<void> init(bool launchedMinimized) override;
  QCoro::Task<void> hideForLaunchMinimized() override;
  // AppQuit: disconnects a connected or connecting VPN (waiting at most the limit when given),
  // then destroys the window. Runs once; later calls wait for nothing.
  QCoro::Task<void> quit(Options options) override;

  QCoro::Task<void> showWindow();
  QCoro::Task<void> hideToTray();
  void setVisible(bool visible);
  QCoro::Task<void> syncWindowVisibility();

  // The user's choice (the onboarding, the profile switch, the tray): stored, then the log-on
  // task made or removed to match.
  QCoro::Task<void> setLaunchAtStartup(bool on);
  QCoro::Task<void> applyStartupTask(bool on);
  QCoro::Task<bool> startupTaskExists();
  // Whether the existing task runs this program (a moved installation makes it stale).
  QCoro::Task<std::optional<QString>> startupTaskCommand();
  QCoro::Task<void> reconcileStartupTask();
  QStringList createTaskArguments() const;
  static QStringList deleteTaskArguments();
  static QStringList queryTaskArguments(bool xml);

  // The installer hand-off.
  void watchInstallerQuit();
  QCoro::Task<void> onInstallerQuitRequest(QString file);

  // The tray half.
  void installTray();
  TrayIconState trayIconState() const;
  void scheduleTrayRefresh();
  void rebuildTray();
  QString trayTooltip() const;
  QList<TrayMenuItem> trayMenuItems() const;
  QList<TrayMenuItem> vpnMenuItems() const;
  QCoro::Task<void> onTrayMenuItem(QString id);

  bool launchAtStartup() const { return launchAtStartup_; }
  bool launchAtStartupSupported() const { return launchAtStartupSupported_; }
  bool windowVisible() const { return windowVisible_; }
  bool initialised() const { return initialised_; }
  TrayIconState lastTrayIcon() const { return lastTrayIcon_; }
  bool quitting() const { return quitting_; }
  WindowManager& window() const { return window_; }

  // The title bar's caption buttons and drag area.
  void minimizeWindow();
  void toggleMaximized();
  void dragWindow();

 signals:
  void launchAtStartupChanged();
  void launchAtStartupSupportedChanged();

 private:
  void onWindowEvent(WindowManager::Event event);
  void startWorkers();
  void stopWorkers();
  QString flagAsset(const QString& code) const;
  bool vpnBusy() const;
  bool vpnConnected() const;
  QString programPath() const;
  QString schedulerPath() const;
  TrayService& tray();

  LocalStorage* storage_;
  WindowManager& window_;
  Services services_;
  QPointer<QObject> vpnObject_;
  std::unique_ptr<TrayService> ownTray_;
  TrayService* tray_ = nullptr;
  CommandRunner* runner_ = nullptr;
  QString programPath_;
  QString schedulerPath_;
  std::optional<QString> handoffFolder_;

  bool launchAtStartup_ = false;
  bool launchAtStartupSupported_ = true;
  QList<QMetaObject::Connection> workers_;
  std::unique_ptr<QObject> workerContext_;
  bool initialised_ = false;
  bool trayInstalled_ = false;
  TrayIconState lastTrayIcon_ = TrayIconState::idle;
  bool windowVisible_ = true;
  std::unique_ptr<QFileSystemWatcher> quitWatch_;
  TimerHandle trayRefreshTimer_;
  bool quitting_ = false;
};

}  // namespace vosk
