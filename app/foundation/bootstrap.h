#pragma once
#include "app/foundation/error_reporter.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vosk {

class LocalStorage;
class SecureStorage;
class WindowManager;

// The two stores the bootstrap opens and hands to the application root.
struct BootStores {
  std::unique_ptr<LocalStorage> localStorage;
  std::unique_ptr<SecureStorage> secureStorage;
  BootStores();
  BootStores(BootStores&&) noexcept;
  BootStores& operator=(BootStores&&) noexcept;
  ~BootStores();
};

// What the bootstrap needs of the user interface around it: the first frame, the application
// root and the boot-failure app.
class BootstrapHost {
 public:
  virtual ~BootstrapHost() = default;
  virtual WindowManager& windowManager() = 0;
  // Nothing is shown or rendered while the first frame is deferred.
  virtual void deferFirstFrame() = 0;
  virtual void allowFirstFrame() = 0;
  // Starts the application root with the stores; throws when it cannot start.
  virtual QCoro::Task<void> runAppRoot(BootStores stores) = 0;
  // Shows the boot-failure app for the error; retry runs the bootstrap again.
  virtual void runFailureApp(std::exception_ptr error, std::function<QCoro::Task<void>()> retry) = 0;
  // The route currently shown (the reporter takes no screenshot on some of them).
  virtual QString currentRoute() const { return {}; }
  // A PNG of the window for error reports; empty when none can be taken.
  virtual QByteArray screenshot() const { return {}; }
};

// The application's start: window set-up, the daily log, AppConfig, the one-time migration of
// legacy data, the plain and sealed stores and the settings, then the error reporter around the
// application root. A failure anywhere leaves the boot-failure marker and shows the boot-failure
// app instead, from which the user can retry or reset local data.
class Bootstrap {
 public:
  static constexpr QSizeF kMinimumSize{576, 448};
  static constexpr QSizeF kInitialSize{768, 720};
  static constexpr const char* kMigrationMarker = ".migrated_from_legacy_v1";
  static constexpr const char* kTotpRoute = "/profile/totp";

  Bootstrap(BootstrapHost& host, QStringList args);

  // The entry: holds the first frame and runs the bootstrap; on failure logs, writes the
  // marker, lets the window close again, releases the first frame and shows the failure app.
  QCoro::Task<void> main();
  // The failure path of main(), also for a failure of the application root's start that comes
  // after the first frame (the service bindings).
  void fail(std::exception_ptr failure);
  // The sequence itself; throws on any failure of a step that is not ignored. Also the retry.
  QCoro::Task<void> run();
  QCoro::Task<BootStores> loadBootConfig();

  void holdFirstFrame();
  void releaseFirstFrame();  // acts once
  bool firstFrameReleased() const { return released_; }

  // Never throws.
  static void migrateLegacyData();
  // Never throws; false on any error.
  static bool isFreshInstall();
  static QCoro::Task<std::unique_ptr<LocalStorage>> openLocalStorage();
  static std::unique_ptr<SecureStorage> openSecureStorage(bool freshInstall);
  static bool startMinimized(const QStringList& args);
  // The files the migration copies, in its order.
  static QStringList legacyFileNames();
  // The folder of the older build: %APPDATA%\com.voskvpn.voskvpn\VoskVPN; empty without APPDATA.
  static QString legacyDataDir();

  // Fills the reporter's options (AppConfig must be initialised).
  void errorReporterOptions(ErrorReporterOptions& options) const;
  // Drops API, HTTP-client, socket, disk-full, file-lock and "No active stream to cancel"
  // events; shows the disk-full dialog once per process.
  static std::optional<ReportEvent> beforeSend(ReportEvent event);
  static QCoro::Task<void> logRecovery();
  static QCoro::Task<void> showDiskFullDialog();
  static QCoro::Task<void> initDesktopShell(bool startMinimized);

  // Tests: forget the process-wide disk-full flag.
  static void resetDiskFullFlag();

 private:
  BootstrapHost& host_;
  QStringList args_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace vosk
