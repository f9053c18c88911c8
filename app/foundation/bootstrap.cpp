/*
 * Takes the process from launch to a running application root: main() holds back the first frame
 * and awaits run(), which prepares the window, opens log and stores, starts the error reporter and
 * hands the stores to the host. If run() throws, fail() leaves a marker and starts the failure app
 * with run() as its retry action. A later run that gets through reads that marker in
 * logRecovery(), reports the recovery and removes it. The static beforeSend() filters the
 * reporter's events from then on.
 */
#include "app/foundation/bootstrap.h"

#include "app/foundation/app_config.h"
#include "app/foundation/app_distribution.h"
#include "app/foundation/app_log_files.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/app_paths.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/bootstrap_failure_marker.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/desktop_shell.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/error_classifier.h"
#include "app/foundation/legacy_secure_store.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/preferences_store.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/foundation/window_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vosk {
namespace {

// Process-wide, because beforeSend() is static. It limits the disk-full dialog to one until
// resetDiskFullFlag() is called.
std::atomic<bool> g_diskFullShown{false};

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

void writeMarker(const QString& path, const QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
  const QByteArray bytes = text.toUtf8();
  // The flush is checked too, because a buffered write can report success before the data reaches
  // the disk.
  if (file.write(bytes) != bytes.size() || !file.flush())
    throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
}

}  // namespace

// Defaulted here, where LocalStorage and SecureStorage are complete types, as deleting them
// through a unique_ptr requires.
BootStores::BootStores() = default;
BootStores::BootStores(BootStores&&) noexcept = default;
BootStores& BootStores::operator=(BootStores&&) noexcept = default;
BootStores::~BootStores() = default;

// The host is kept by reference and must outlive this object.
Bootstrap::Bootstrap(BootstrapHost& host, QStringList args) : host_(host), args_(std::move(args)) {}

// Once released, the frame cannot be held again, so a retry from the failure app never hides it.
void Bootstrap::holdFirstFrame() {
  if (held_ || released_) return;
  held_ = true;
  host_.deferFirstFrame();
}

// Reached from both run() and fail(); only the first call gets through to the host.
void Bootstrap::releaseFirstFrame() {
  if (released_) return;
  released_ = true;
  host_.allowFirstFrame();
}

QCoro::Task<void> Bootstrap::main() {
  holdFirstFrame();
  std::exception_ptr failure;
  try {
    co_await run();
    co_return;
  } catch (...) {
    // Kept so that fail() runs after the handler has ended; main() then finishes normally instead
    // of throwing.
    failure = std::current_exception();
  }
  fail(failure);
}

void Bootstrap::fail(std::exception_ptr failure) {
  AppLogger::error(QStringLiteral("bootstrap failed"), failure);
  // Written before the failure app starts, so the record exists even if that start goes wrong.
  BootstrapFailureMarker::write(failure);
  // The window manager may be the very part that failed, so an error from it must not stop the
  // failure app.
  try {
    host_.windowManager().setPreventClose(false);  // the failure app closes like any window
  } catch (...) {
  }
  // Without this the failure app would stay behind the held frame.
  releaseFirstFrame();
  // The callback uses this object, so it must outlive the failure app. A retry enters run()
  // directly, and its exception goes to whoever awaits the callback, not to fail().
  host_.runFailureApp(failure, [this]() { return run(); });
}

QCoro::Task<void> Bootstrap::run() {
  WindowManager& window = host_.windowManager();
  window.ensureInitialized();
  window.setMinimumSize(kMinimumSize);
  window.setSize(kInitialSize, false);
  window.center();
  window.setTitleBarHidden(true, false);
  // Undone by fail() when the start does not succeed.
  window.setPreventClose(true);

  BootStores stores = co_await loadBootConfig();

  ErrorReporter& reporter = ErrorReporter::instance();
  // A retry can find the reporter already enabled; the root is then started directly instead of
  // through a second init().
  if (reporter.isEnabled()) {
    co_await host_.runAppRoot(std::move(stores));
  } else {
    ErrorReporterOptions options;
    errorReporterOptions(options);
    // The reference to stores stays valid because init() is awaited while this frame holds them.
    // They are moved out in the callback and must not be used afterwards.
    co_await reporter.init(std::move(options), [this, &stores]() { return host_.runAppRoot(std::move(stores)); });
  }

  // Runs only once the root has started, so a marker is not cleared by an attempt that fails
  // earlier.
  co_await logRecovery();
  releaseFirstFrame();
  window.setMinimumSize(kMinimumSize);
  const bool minimized = startMinimized(args_);
  // Registered after the release, since a held frame would never arrive. The flag is captured by
  // value because run() may have ended by then.
  FrameClock::instance().afterNextFrame(
      [minimized] { detachTask(initDesktopShell(minimized), QStringLiteral("desktop shell start")); });
}

// The order matters: the log opens first so that the migration's messages reach it, and the
// fresh-install check comes before LocalStorage is opened, so that a file made by opening cannot
// pass for an older installation.
QCoro::Task<BootStores> Bootstrap::loadBootConfig() {
  // The daily log; lines logged before it is open are not written to it.
  try {
    // Skipped when the log is already open, as it can be on a retry.
    if (AppLogFiles::dailyLogPath().isEmpty()) {
      const QString logs = AppLogFiles::logsDir();
      if (!logs.isEmpty()) AppLogFiles::openDailyLog(logs);
    }
  } catch (...) {
  }

  const AppDistribution& distribution = AppDistribution::current();
  AppLogger::info(QStringLiteral("boot channel=%1 platform=%2 compat=%3 helper=%4")
                      .arg(distribution.name, enumValueName(distribution.platform), boolText(distribution.compat),
                           boolText(distribution.helper)));

  AppConfig::init(AppFlavor::prod);
  migrateLegacyData();
  // After the migration: a migrated key-value file counts as an existing installation.
  const bool freshInstall = isFreshInstall();

  BootStores stores;
  stores.localStorage = co_await openLocalStorage();
  stores.secureStorage = openSecureStorage(freshInstall);

  // Theme and locale are known before the first frame.
  auto* settings = ServiceRegistry::instance().put(std::make_unique<AppSettings>(*stores.localStorage));
  settings->load();
  // Moves the pointers only: the storage that AppSettings was built on keeps its address.
  co_return stores;
}

QStringList Bootstrap::legacyFileNames() {
  // The sealed entries only open with the key file they were sealed under, so it travels with
  // the preferences file.
  return {LocalStorage::dataFileName(), LocalStorage::backupFileName(), LegacySecureStore::dataFileName(),
          PreferencesStore::fileName(),   SealedStore::keyFileName(),     QStringLiteral("proxy_backup.json")};
}

QString Bootstrap::legacyDataDir() {
  const QString appData = qEnvironmentVariable("APPDATA");
  // The migration treats an empty result as nothing to migrate.
  if (appData.isEmpty()) return {};
  return QDir::cleanPath(QDir::fromNativeSeparators(appData) + QStringLiteral("/com.voskvpn.voskvpn/VoskVPN"));
}

// Runs to completion once: the marker's existence, not its content, stops later runs. An exception
// is logged and the start goes on without a marker, so the next start tries again.
void Bootstrap::migrateLegacyData() {
  try {
    const QString support = AppPaths::supportDir();
    if (support.isEmpty()) throw std::runtime_error("no application support folder");
    if (!QFileInfo(support).isDir() && !QDir().mkpath(support))
      throw std::runtime_error(("cannot create " + support).toStdString());
    const QString marker = QDir(support).filePath(QString::fromLatin1(kMigrationMarker));
    if (QFileInfo::exists(marker)) return;

    const QString legacy = legacyDataDir();
    if (legacy.isEmpty()) {
      writeMarker(marker, QStringLiteral("no-appdata"));
      return;
    }
    if (!QFileInfo(legacy).isDir()) {
      // This marker is final as well: an old folder that appears later is not picked up.
      writeMarker(marker, QStringLiteral("no-legacy"));
      return;
    }
    QStringList copied;
    for (const QString& name : legacyFileNames()) {
      const QString source = QDir(legacy).filePath(name);
      const QString target = QDir(support).filePath(name);
      // An existing target is never overwritten, so a run after an interrupted one copies only
      // what is still absent.
      if (!QFileInfo::exists(source) || QFileInfo::exists(target)) continue;
      QFile file(source);
      if (file.copy(target)) {
        copied << name;
      } else {
        AppLogger::warn(QStringLiteral("win migration: copy %1 failed: %2").arg(name, file.errorString()));
      }
    }
    // Written after the loop, so an exception during copying leaves no marker. The list may be
    // empty.
    writeMarker(marker, copied.join(QLatin1Char(',')));
    AppLogger::info(QStringLiteral("win migration: copied [%1] from %2")
                        .arg(copied.join(QLatin1Char(',')), QDir::toNativeSeparators(legacy)));
  } catch (...) {
    AppLogger::error(QStringLiteral("win migration failed (fresh state)"), std::current_exception());
  }
}

// Either folder holding the data file means an existing installation, and so does an error while
// checking.
bool Bootstrap::isFreshInstall() {
  try {
    const QString name = LocalStorage::dataFileName();
    for (const QString& folder : {AppPaths::supportDir(), AppPaths::documentsDir()}) {
      if (!folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(name))) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

QCoro::Task<std::unique_ptr<LocalStorage>> Bootstrap::openLocalStorage() { co_return co_await LocalStorage::open(); }

std::unique_ptr<SecureStorage> Bootstrap::openSecureStorage(bool freshInstall) {
  SealedStoreOptions options;
  options.secretNames = SealedStoreOptions::defaultSecretNames();
  options.legacy = LegacySecureStore::createDefault();
  options.freshInstall = freshInstall;
  return std::make_unique<SecureStorage>(std::make_shared<SealedStore>(std::move(options)));
}

// Matches the whole argument exactly, so "--minimized=1" does not count.
bool Bootstrap::startMinimized(const QStringList& args) { return args.contains(QStringLiteral("--minimized")); }

void Bootstrap::errorReporterOptions(ErrorReporterOptions& options) const {
  // Reads the flavor, so AppConfig::init() must have run, which loadBootConfig() takes care of.
  const bool prod = AppConfig::flavor() == AppFlavor::prod;
  options.endpoint = BuildSettings::string(QString::fromLatin1(BuildSettings::kReporterEndpoint));
  options.environment = prod ? QStringLiteral("production") : QStringLiteral("development");
  options.tracesSampleRate = prod ? 0.2 : 1.0;
  options.attachScreenshot = true;
  // The second-factor set-up screen shows a secret.
  options.screenshotAllowed = [] { return UiHost::instance().currentRoute() != QLatin1String(kTotpRoute); };
  // The callback captures the host rather than this object, so it depends only on the host staying
  // alive.
  BootstrapHost* host = &host_;
  options.screenshotSource = [host] { return host->screenshot(); };
  options.beforeSend = &Bootstrap::beforeSend;
  options.sendDefaultPii = false;
  options.enableAutoSessionTracking = false;
}

// Returning nullopt drops the event. Events without an exception, such as plain messages, pass
// unchanged.
std::optional<ReportEvent> Bootstrap::beforeSend(ReportEvent event) {
  std::exception_ptr error = event.exception;
  if (!error) return event;
  try {
    std::rethrow_exception(error);
  } catch (const ReporterMechanismException& wrapper) {
    // Unwraps one level, so the classification sees the original error; a wrapper with nothing
    // inside is classified as it is.
    if (wrapper.inner()) error = wrapper.inner();
  } catch (...) {
  }
  const ErrorClass c = ErrorClassifier::classify(error);
  using K = ErrorClass::Kind;
  switch (c.kind) {
    case K::apiException:
    case K::httpClient:
    case K::socket:
      // Connection and service failures are not sent as events.
      return std::nullopt;
    case K::fileSystem:
    case K::osError: {
      // An absent code becomes 0, which matches none of the cases below, so the event is sent.
      const int code = c.osErrorCode.value_or(0);
      if (code == 28 || code == 39 || code == 112) {
        // exchange() returns the earlier value, so of several events at once only the first opens
        // the dialog; the others are just dropped. The zero timer opens it from the event loop,
        // after this callback has returned.
        if (!g_diskFullShown.exchange(true))
          QTimer::singleShot(0, [] { detachTask(showDiskFullDialog(), QStringLiteral("disk-full dialog")); });
        return std::nullopt;
      }
      if (code == 32 || code == 33) return std::nullopt;
      break;
    }
    case K::platformChannel:
      if (c.message == QLatin1String("No active stream to cancel")) return std::nullopt;
      break;
    case K::other:
      break;
  }
  return event;
}

void Bootstrap::resetDiskFullFlag() { g_diskFullShown = false; }

QCoro::Task<void> Bootstrap::logRecovery() {
  try {
    const auto failure = BootstrapFailureMarker::read();
    if (!failure) co_return;
    // Cleared before reporting, so a capture that throws does not bring the same recovery up again
    // at the next start.
    BootstrapFailureMarker::clear();
    const QString reset = boolText(failure->resetDone);
    AppLogger::warn(QStringLiteral("recovered from bootstrap failure (%1, reset=%2)").arg(failure->errorType, reset));
    ErrorReporter::instance().captureMessage(QStringLiteral("bootstrap.recovered"), QStringLiteral("warning"),
                                             {{QStringLiteral("bootstrap_error"), failure->errorType},
                                              {QStringLiteral("bootstrap_reset"), reset}});
  } catch (...) {
  }
}

QCoro::Task<void> Bootstrap::showDiskFullDialog() {
  try {
    co_await UiHost::instance().alert(TextLookup::text(QStringLiteral("error.disk_full_message")),
                                      TextLookup::text(QStringLiteral("error.disk_full_title")));
  } catch (...) {
  }
}

QCoro::Task<void> Bootstrap::initDesktopShell(bool startMinimized) {
  try {
    DesktopShell* shell = ServiceRegistry::instance().find<DesktopShell>();
    // Without a registered shell there is nothing to start.
    if (!shell) co_return;
    co_await shell->init(startMinimized);
    // Hidden only after init() has finished; if init() throws, this is skipped.
    if (startMinimized) co_await shell->hideForLaunchMinimized();
  } catch (...) {
    // The shell logs its own failures.
  }
}

}  // namespace vosk
