/*
 * Runs the window, tray, log-on task and installer hand-off of the desktop client. `init` sets the
 * window listeners, brings the scheduled task into line with the stored choice, and then starts
 * the tray, the quit watch and the signal connections. Service signals and window changes end in
 * `scheduleTrayRefresh`, which sets the icon at once and rebuilds tooltip and menu after a short
 * delay from the current state. Menu clicks come back as string ids to `onTrayMenuItem`. Most
 * methods are coroutines, so a `QPointer` to the controller is tested after a wait before members
 * are used again. `initialised_` and `trayInstalled_` gate the tray work.
 */
#include "app/shell/desktop/desktop_controller.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/text_lookup.h"
#include "app/shell/components/country_flag.h"
#include "app/shell/desktop/desktop_node_source.h"
#include "app/shell/desktop/platform_tray_service.h"
#include "app/vpn/command_runner.h"
#include "app/vpn/vpn_bridge.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"
#include "runner/platform/paths.h"
#include "runner/platform/quit_handoff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace vosk {
namespace {

QString textOf(const char* key) { return TextLookup::text(QString::fromLatin1(key)); }

const QString kSeparatorDot = QStringLiteral(" · ");

// The executable the scheduler runs, as its task XML names it: without quotes, XML escapes and
// the NULs of a UTF-16 text read as 8-bit.
std::optional<QString> commandOfTaskXml(QString xml) {
  xml.remove(QChar(0));
  static const QRegularExpression command(QStringLiteral("<Command>([^<]*)</Command>"));
  const auto match = command.match(xml);
  if (!match.hasMatch()) return std::nullopt;
  QString text = match.captured(1).trimmed();
  // The ampersand is decoded last, so that text it produces is not decoded a second time:
  // `&amp;lt;` ends as `&lt;`, not as `<`.
  text.replace(QLatin1String("&quot;"), QLatin1String("\""))
      .replace(QLatin1String("&apos;"), QLatin1String("'"))
      .replace(QLatin1String("&lt;"), QLatin1String("<"))
      .replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&amp;"), QLatin1String("&"));
  // Only a surrounding pair of quotes is taken off. The size test keeps a text that is a single
  // quote, which both starts and ends with one, from giving `mid` a negative length.
  if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) text = text.mid(1, text.size() - 2);
  return text;
}

// Prepares a path for comparison only. Letter case is left alone here, so the caller has to
// compare without regard to it.
QString normalPath(QString path) {
  path.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return path.trimmed();
}

}  // namespace

// Only stores what it is given; the window is not touched before `init` or one of the window
// methods runs.
DesktopController::DesktopController(LocalStorage* storage, WindowManager& window, QObject* parent)
    : QObject(parent), storage_(storage), window_(window) {}

// The timer and the workers go first, so that no refresh can start while the rest is taken down.
// Nothing may be thrown out of a destructor, hence the catch around the window calls. The tray is
// disposed here only if `quit` has not done so already, which it marks by clearing
// `trayInstalled_`.
DesktopController::~DesktopController() {
  trayRefreshTimer_.cancel();
  stopWorkers();
  quitWatch_.reset();
  if (initialised_) {
    try {
      window_.setEventListener({});
      window_.setCloseListener({});
    } catch (...) {
    }
    if (trayInstalled_ && tray_) tray_->dispose();
  }
}

// The caller keeps ownership of `tray`. Passing null makes the next `tray()` call create the
// default service again.
void DesktopController::setTrayService(TrayService* tray) {
  tray_ = tray;
  ownTray_.reset();
}

// Creates the platform service on first use, so a service set beforehand means the default is
// never built.
TrayService& DesktopController::tray() {
  if (!tray_) {
    ownTray_ = std::make_unique<PlatformTrayService>();
    tray_ = ownTray_.get();
  }
  return *tray_;
}

QString DesktopController::programPath() const {
  if (!programPath_.isEmpty()) return programPath_;
  return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

QString DesktopController::schedulerPath() const {
  if (!schedulerPath_.isEmpty()) return schedulerPath_;
  // By absolute path from the system folder, never found through the search path.
  return QString::fromStdU16String((platform::Paths::SystemFolder() / "schtasks.exe").u16string());
}

QString DesktopController::handoffFolder() const {
  // The optional tells "not set" from "set to an empty text": an empty folder is returned as it
  // is, and `watchInstallerQuit` then sets up no watch.
  if (handoffFolder_) return *handoffFolder_;
  return QString::fromStdU16String(platform::QuitHandoff::Folder().u16string());
}

// Replaces all services at once. The pointers are not owned, so `detach` has to be called before
// the services are destroyed.
void DesktopController::attach(const Services& services) {
  services_ = services;
  vpnObject_ = services.vpn;
  // Before `init` has finished, storing the services is enough, since `init` calls `startWorkers`
  // itself. Afterwards the connections are made anew, so that none to the former services remains.
  if (!initialised_) return;
  stopWorkers();
  startWorkers();
  scheduleTrayRefresh();
}

// Attaching empty services drops the connections and leaves the tray with the idle icon and a menu
// without the VPN entries.
void DesktopController::detach() { attach(Services{}); }

// ---- start ---------------------------------------------------------------------------------

QCoro::Task<void> DesktopController::init(bool) {
  // Only a choice the user made counts: without one no log-on task is made or removed.
  const QString key = QString::fromLatin1(kLaunchAtStartupKey);
  // `chosen` is false without a storage too, which keeps the next line from using a null pointer.
  const bool chosen = storage_ && storage_->read(key, LocalStorage::Type::Bool).has_value();
  launchAtStartup_ = chosen && storage_->readBool(key, true);
  emit launchAtStartupChanged();
  QPointer<DesktopController> self(this);
  try {
    window_.ensureInitialized();
    // The listener is an ordinary callback and cannot wait, so the coroutine is detached. The
    // `QPointer` makes a late call harmless once the controller is gone.
    window_.setCloseListener([self] {
      if (self) detachTask(self->hideToTray(), QStringLiteral("hide to tray"));
    });
    window_.setEventListener([self](WindowManager::Event event) {
      if (self) self->onWindowEvent(event);
    });
    // While this waits, `initialised_` is still false, so window events and `attach` calls
    // arriving meanwhile record their state without touching the tray.
    co_await reconcileStartupTask();
    if (!self) co_return;
    // Has to be set before `installTray`, whose closing `scheduleTrayRefresh` would otherwise
    // return at once and leave the tray without tooltip and menu.
    initialised_ = true;
    installTray();
    watchInstallerQuit();
    startWorkers();
  } catch (...) {
    AppLogger::warn(QStringLiteral("desktop shell init failed"), std::current_exception());
  }
}

QCoro::Task<void> DesktopController::hideForLaunchMinimized() {
  try {
    window_.hide();
    setVisible(false);
  } catch (...) {
    AppLogger::warn(QStringLiteral("hideForLaunchMinimized failed"), std::current_exception());
  }
  co_return;
}

// Each connection made here uses `workerContext_` as its context object, so destroying that one
// object disconnects them together. The lambda may hold a bare `this`, because the controller owns
// the context and drops it first in its destructor.
void DesktopController::startWorkers() {
  workerContext_ = std::make_unique<QObject>();
  QObject* context = workerContext_.get();
  auto refresh = [this] { scheduleTrayRefresh(); };
  if (services_.session) connect(services_.session, &SessionController::loggedInChanged, context, refresh);
  if (services_.vpn) {
    connect(services_.vpn, &VpnSessionController::statusChanged, context, refresh);
    connect(services_.vpn, &VpnSessionController::tamperedChanged, context, refresh);
    connect(services_.vpn, &VpnSessionController::tunnelModeChanged, context, refresh);
  }
  if (services_.servers) services_.servers->watch(context, refresh);
  // The controller listens to its own signal, so that the tick in the tray menu follows the
  // setting wherever it was changed.
  connect(this, &DesktopController::launchAtStartupChanged, context, refresh);
}

void DesktopController::stopWorkers() { workerContext_.reset(); }

// ---- window --------------------------------------------------------------------------------

void DesktopController::onWindowEvent(WindowManager::Event event) {
  switch (event) {
    case WindowManager::Event::minimized: setVisible(false); break;
    case WindowManager::Event::restored: setVisible(true); break;
    // Focus shows the window is up even if no restore was reported. When it is already known to be
    // visible nothing is done, which saves a menu rebuild at each focus change.
    case WindowManager::Event::focused:
      if (!windowVisible_) setVisible(true);
      break;
  }
}

// `setVisible` comes last, so if a window call throws, `windowVisible_` keeps its former value and
// the menu goes on offering the same entry.
QCoro::Task<void> DesktopController::showWindow() {
  try {
    if (!window_.isVisible()) window_.show();
    window_.focus();
    setVisible(true);
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("window show failed: ") + QString::fromUtf8(e.what()));
  }
  co_return;
}

QCoro::Task<void> DesktopController::hideToTray() {
  try {
    window_.hide();
    setVisible(false);
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("window hide failed: ") + QString::fromUtf8(e.what()));
  }
  co_return;
}

// Records the state and refreshes the tray, whose menu offers either show or hide. It does not
// show or hide the window itself.
void DesktopController::setVisible(bool visible) {
  windowVisible_ = visible;
  scheduleTrayRefresh();
}

// Compares the recorded state with the real window and refreshes the tray only if they differ. If
// the window cannot be asked, the recorded state stands.
QCoro::Task<void> DesktopController::syncWindowVisibility() {
  try {
    const bool visible = window_.isVisible();
    if (visible != windowVisible_) {
      windowVisible_ = visible;
      scheduleTrayRefresh();
    }
  } catch (...) {
  }
  co_return;
}

void DesktopController::minimizeWindow() {
  try {
    window_.minimize();
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("window minimize failed: ") + QString::fromUtf8(e.what()));
  }
}

void DesktopController::toggleMaximized() {
  try {
    if (window_.isMaximized())
      window_.restoreFromMaximized();
    else
      window_.maximize();
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("window maximize failed: ") + QString::fromUtf8(e.what()));
  }
}

// A full-screen window stays where it is; the drag is ignored.
void DesktopController::dragWindow() {
  try {
    if (!window_.isFullScreen()) window_.startDragging();
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("window drag failed: ") + QString::fromUtf8(e.what()));
  }
}

// ---- quitting ------------------------------------------------------------------------------

QCoro::Task<void> DesktopController::quit(Options options) {
  if (quitting_) co_return;
  // Set before the first wait and never cleared, so a second call returns at once, even while the
  // first is still disconnecting. The installer watch looks at the same flag.
  quitting_ = true;
  AppLogger::info(QStringLiteral("quitting: ") + (options.reason.isEmpty() ? QStringLiteral("asked") : options.reason));
  QPointer<DesktopController> self(this);
  // Held as a `QPointer` because the session object may be destroyed while the disconnect is under
  // way.
  QPointer<VpnSessionController> vpn = services_.vpn;
  if (vpn && (vpn->status() == VpnStatus::connected || vpn->status() == VpnStatus::connecting)) {
    // Without a limit the quit waits for as long as the disconnect takes. With one, the disconnect
    // runs as a detached task and is polled.
    if (!options.disconnectLimitMs) {
      try {
        co_await vpn->disconnect();
      } catch (...) {
        AppLogger::warn(QStringLiteral("disconnect before quitting failed"), std::current_exception());
      }
    } else {
      // The end of the program must not hang on the host: after the limit it goes on without.
      auto done = std::make_shared<bool>(false);
      // The task may outlive this coroutine when the limit passes first, so the flag is shared
      // between them rather than kept in this frame. Both values are parameters and not captures:
      // parameters are copied into the coroutine's own frame, while captures would go with the
      // lambda object.
      auto disconnecting = [](QPointer<VpnSessionController> vpn, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        try {
          if (vpn) co_await vpn->disconnect();
        } catch (...) {
        }
        *done = true;
      };
      detachTask(disconnecting(vpn, done), QStringLiteral("disconnect before quitting"));
      // With a limit of 2000 ms and the clock at 10000, polling ends at 12000, or up to one 50 ms
      // step later. It ends earlier once `done` is set, which happens after a failed disconnect as
      // well.
      const qint64 deadline = Clock::instance().monotonicMs() + *options.disconnectLimitMs;
      while (!*done && Clock::instance().monotonicMs() < deadline) co_await Clock::instance().sleep(50);
    }
  }
  if (options.delayMs > 0) co_await Clock::instance().sleep(options.delayMs);
  if (!self) co_return;
  // A pending rebuild must not reach a tray that is about to be disposed.
  trayRefreshTimer_.cancel();
  try {
    if (trayInstalled_ && tray_) {
      tray_->dispose();
      // Tells `rebuildTray` and the destructor that there is no tray any more, so it is not
      // disposed twice.
      trayInstalled_ = false;
    }
  } catch (...) {
  }
  // Comes last, after the wait for the VPN and the removal of the tray icon.
  window_.destroy();
}

// ---- launch at startup ---------------------------------------------------------------------

QStringList DesktopController::createTaskArguments() const {
  // The program path is quoted inside the `/TR` value because it may contain spaces; the result
  // looks like `"C:\Some Folder\app.exe" --minimized`. `/F` overwrites a task of the same name
  // without asking, which `reconcileStartupTask` relies on to replace a stale one.
  return {QStringLiteral("/Create"), QStringLiteral("/TN"), QString::fromLatin1(kTaskName), QStringLiteral("/TR"),
          QLatin1Char('"') + programPath() + QStringLiteral("\" --minimized"), QStringLiteral("/SC"),
          QStringLiteral("ONLOGON"), QStringLiteral("/RL"), QStringLiteral("HIGHEST"), QStringLiteral("/F")};
}

QStringList DesktopController::deleteTaskArguments() {
  // `/F` suppresses the confirmation prompt, which nobody could answer here.
  return {QStringLiteral("/Delete"), QStringLiteral("/TN"), QString::fromLatin1(kTaskName), QStringLiteral("/F")};
}

QStringList DesktopController::queryTaskArguments(bool xml) {
  QStringList arguments{QStringLiteral("/Query"), QStringLiteral("/TN"), QString::fromLatin1(kTaskName)};
  if (xml) arguments << QStringLiteral("/XML");
  return arguments;
}

// The flag and its signal come first, so the switch and the tray show the choice without waiting
// for the storage or the scheduler.
QCoro::Task<void> DesktopController::setLaunchAtStartup(bool on) {
  QPointer<DesktopController> self(this);
  launchAtStartup_ = on;
  emit launchAtStartupChanged();
  if (storage_) co_await storage_->write(QString::fromLatin1(kLaunchAtStartupKey), on);
  if (!self) co_return;
  co_await applyStartupTask(on);
}

// Creates or deletes the task to match `on`. Failures end in the log and are not passed on, so
// callers cannot tell from the return whether the task was changed.
QCoro::Task<void> DesktopController::applyStartupTask(bool on) {
  CommandRunner& runner = runner_ ? *runner_ : CommandRunner::platform();
  try {
    if (on) {
      const QStringList arguments = createTaskArguments();
      QCoro::Task<CommandRunner::Result> running = runner.run(schedulerPath(), arguments);
      const CommandRunner::Result result = co_await std::move(running);
      if (result.exitCode != 0) AppLogger::warn(QStringLiteral("schtasks create failed: ") + result.error.trimmed());
    } else {
      // (Built before the wait: GCC 12 cannot keep a list of literals alive across it.)
      const QStringList arguments = deleteTaskArguments();
      // The exit code is not looked at: deleting a task that is already gone fails, yet leaves the
      // wanted state.
      QCoro::Task<CommandRunner::Result> running = runner.run(schedulerPath(), arguments);
      (void)co_await std::move(running);
    }
  } catch (...) {
    AppLogger::warn(QStringLiteral("startup task failed"), std::current_exception());
  }
}

QCoro::Task<bool> DesktopController::startupTaskExists() {
  CommandRunner& runner = runner_ ? *runner_ : CommandRunner::platform();
  try {
    const QStringList arguments = queryTaskArguments(false);
    QCoro::Task<CommandRunner::Result> running = runner.run(schedulerPath(), arguments);
    const CommandRunner::Result result = co_await std::move(running);
    // The scheduler answers a query for an unknown task with a non-zero exit code.
    co_return result.exitCode == 0;
  } catch (...) {
    co_return false;
  }
}

// Gives nothing when the query fails or the XML has no command. `reconcileStartupTask` treats that
// like a foreign command and makes the task anew.
QCoro::Task<std::optional<QString>> DesktopController::startupTaskCommand() {
  CommandRunner& runner = runner_ ? *runner_ : CommandRunner::platform();
  try {
    const QStringList arguments = queryTaskArguments(true);
    QCoro::Task<CommandRunner::Result> running = runner.run(schedulerPath(), arguments);
    const CommandRunner::Result result = co_await std::move(running);
    if (result.exitCode != 0) co_return std::nullopt;
    co_return commandOfTaskXml(result.output);
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> DesktopController::reconcileStartupTask() {
  // The same test as in `init`: with no stored choice, a task that happens to exist is left alone.
  if (!storage_ || !storage_->read(QString::fromLatin1(kLaunchAtStartupKey), LocalStorage::Type::Bool).has_value()) co_return;
  QPointer<DesktopController> self(this);
  const bool exists = co_await startupTaskExists();
  if (!self) co_return;
  // A task that exists but is not wanted is deleted, and one that is wanted but missing is
  // created. Either way its path needs no further look.
  if (exists != launchAtStartup_) {
    co_await applyStartupTask(launchAtStartup_);
    co_return;
  }
  // Here both values are equal, so no task means none is wanted. Past this line a task exists and
  // is wanted, and only its target is in question.
  if (!exists) co_return;
  // A task left by an installation elsewhere starts a program that is not (or no longer) this one.
  const std::optional<QString> command = co_await startupTaskCommand();
  if (!self) co_return;
  // Windows paths ignore case and may be written with either slash, so `c:/Apps/Client.exe` and
  // `C:\Apps\client.exe` count as the same program.
  if (!command || normalPath(*command).compare(normalPath(programPath()), Qt::CaseInsensitive) != 0) {
    AppLogger::info(QStringLiteral("startup task runs another program; making it anew"));
    co_await applyStartupTask(true);
  }
}

// ---- installer hand-off ----------------------------------------------------------------------

void DesktopController::watchInstallerQuit() {
  const QString folder = handoffFolder();
  if (folder.isEmpty()) return;
  try {
    std::string error;
    // The folder has to be prepared first, since the steps below look for a file in it and then
    // watch it.
    if (!platform::QuitHandoff::Prepare(folder.toStdU16String(), &error)) throw std::runtime_error(error);
    const QString file = QDir(folder).filePath(QString::fromLatin1(platform::QuitHandoff::kFileName));
    // A request left from before does not end this run.
    if (QFile::exists(file) && !QFile::remove(file)) throw std::runtime_error("cannot remove an old quit request");
    auto watch = std::make_unique<QFileSystemWatcher>();
    // The folder is watched and not the request file, because the file does not exist yet and
    // `QFileSystemWatcher` cannot watch a missing path.
    if (!watch->addPath(folder)) throw std::runtime_error("cannot watch the hand-off folder");
    QPointer<DesktopController> self(this);
    connect(watch.get(), &QFileSystemWatcher::directoryChanged, this, [self, folder, file](const QString&) {
      // The signal comes for any change in the folder, including the removal of the request
      // itself, so the file has to be there for the change to count.
      if (!self || self->quitting_ || !QFile::exists(file)) return;
      // Asked again for each request, because access to the folder may have changed since it was
      // prepared at the start.
      if (!platform::QuitHandoff::IsPrivate(folder.toStdU16String())) {
        AppLogger::warn(QStringLiteral("installer quit request refused: the hand-off folder is open to other programs"));
        return;
      }
      AppLogger::info(QStringLiteral("installer quit request accepted"));
      detachTask(self->onInstallerQuitRequest(file), QStringLiteral("installer quit"));
    });
    // Kept only when each step above has succeeded; otherwise the local watcher is destroyed on
    // the way out and the client runs without the hand-off.
    quitWatch_ = std::move(watch);
  } catch (...) {
    AppLogger::warn(QStringLiteral("installer quit watch failed"), std::current_exception());
    quitWatch_.reset();
  }
}

QCoro::Task<void> DesktopController::onInstallerQuitRequest(QString file) {
  // Removes the request first, so it is not found again by a later folder change or the next
  // start.
  QFile::remove(file);
  Options options;
  options.reason = QStringLiteral("installer hand-off");
  co_await quit(std::move(options));
}

// ---- tray ----------------------------------------------------------------------------------

void DesktopController::installTray() {
  try {
    TrayService& t = tray();
    QPointer<DesktopController> self(this);
    // The callbacks are set before `install`, so a click on a fresh icon already has a receiver.
    t.onClick = [self] {
      if (self) detachTask(self->showWindow(), QStringLiteral("tray click"));
    };
    t.onMenuItem = [self](const QString& id) {
      if (self) detachTask(self->onTrayMenuItem(id), QStringLiteral("tray menu"));
    };
    t.install();
    trayInstalled_ = true;
    lastTrayIcon_ = trayIconState();
    // Set directly, because `scheduleTrayRefresh` only sends an icon that differs from
    // `lastTrayIcon_`. A start in the idle state would otherwise never send one.
    t.setIconAsset(lastTrayIcon_);
    scheduleTrayRefresh();
  } catch (...) {
    AppLogger::warn(QStringLiteral("tray install failed"), std::current_exception());
  }
}

bool DesktopController::vpnConnected() const {
  return services_.vpn && services_.vpn->status() == VpnStatus::connected;
}

bool DesktopController::vpnBusy() const {
  if (!services_.vpn) return false;
  const VpnStatus s = services_.vpn->status();
  return s == VpnStatus::connecting || s == VpnStatus::disconnecting;
}

// `tampered` counts only while connected. `vpnConnected` is false without a VPN service, so the
// pointer can be used in the last line.
TrayIconState DesktopController::trayIconState() const {
  if (!vpnConnected()) return TrayIconState::idle;
  return services_.vpn->tampered() ? TrayIconState::partial : TrayIconState::active;
}

// The icon changes at once, while tooltip and menu wait until no request has come for
// `kTrayRefreshMs`. Requests at 0, 50 and 100 ms thus lead to one rebuild at about 250 ms.
void DesktopController::scheduleTrayRefresh() {
  if (!initialised_) return;
  const TrayIconState state = trayIconState();
  if (state != lastTrayIcon_) {
    lastTrayIcon_ = state;
    try {
      if (trayInstalled_) tray().setIconAsset(state);
    } catch (...) {
      AppLogger::warn(QStringLiteral("tray setIcon failed"), std::current_exception());
    }
  }
  trayRefreshTimer_.cancel();
  trayRefreshTimer_ = Clock::instance().schedule(kTrayRefreshMs, this, [this] { rebuildTray(); });
}

QString DesktopController::trayTooltip() const {
  QString tip = QStringLiteral("VoskVPN") + kSeparatorDot;
  // Without a VPN service the tooltip reads as disconnected.
  const VpnStatus status = services_.vpn ? services_.vpn->status() : VpnStatus::disconnected;
  if (status == VpnStatus::connected) {
    tip += textOf("tray.status.connected");
    if (services_.servers)
      if (const auto node = services_.servers->selectedNode()) tip += kSeparatorDot + node->name;
  } else if (status == VpnStatus::connecting) {
    tip += textOf("tray.status.connecting");
  } else {
    tip += textOf("tray.status.disconnected");
  }
  return tip;
}

// Builds tooltip and menu from the current state each time, so nothing has to be carried over from
// the previous menu. The flags are tested again because the timer fires later than it was set.
void DesktopController::rebuildTray() {
  if (!initialised_ || !trayInstalled_) return;
  try {
    tray().setTooltip(trayTooltip());
    tray().setMenu(trayMenuItems());
  } catch (...) {
    AppLogger::warn(QStringLiteral("tray refresh failed"), std::current_exception());
  }
}

QList<TrayMenuItem> DesktopController::trayMenuItems() const {
  QList<TrayMenuItem> items;
  // The VPN entries need a signed-in session. The startup, window and quit entries are built
  // without one.
  if (services_.session && services_.session->loggedIn()) items << vpnMenuItems();
  if (launchAtStartupSupported_) {
    QString label = textOf("desktop.launch_at_startup");
    if (launchAtStartup_) label += QStringLiteral(" ✓");
    items << TrayMenuItem::line(QStringLiteral("launch_at_startup"), label) << TrayMenuItem::separatorItem();
  }
  if (windowVisible_)
    items << TrayMenuItem::line(QStringLiteral("hide"), textOf("tray.menu.hide"));
  else
    items << TrayMenuItem::line(QStringLiteral("show"), textOf("tray.menu.show"));
  items << TrayMenuItem::separatorItem() << TrayMenuItem::line(QStringLiteral("quit"), textOf("tray.menu.quit"));
  return items;
}

QString DesktopController::flagAsset(const QString& code) const {
  // The tray service names its images without the resource prefix; a code without a flag of its
  // own gets the globe, as on the screens.
  QString path = CountryFlag::iconPath(code);
  // Drops the two characters of the `:/` prefix, so `:/flags/xx.svg` becomes `flags/xx.svg`.
  if (path.startsWith(QLatin1String(":/"))) path.remove(0, 2);
  return path;
}

// Builds the status line, the connect or disconnect entry, the node submenu, the two modes and, in
// system proxy mode, the local proxy lines. The ids are matched as plain text in `onTrayMenuItem`,
// so a changed id has to be changed there too; ids beginning with an underscore have no branch
// there and do nothing.
QList<TrayMenuItem> DesktopController::vpnMenuItems() const {
  QList<TrayMenuItem> items;
  const bool connected = vpnConnected();
  const bool busy = vpnBusy();
  const std::optional<ServerNode> selected = services_.servers ? services_.servers->selectedNode() : std::nullopt;

  if (connected) {
    QString line = textOf("tray.status.connected");
    if (selected) line += kSeparatorDot + selected->name;
    items << TrayMenuItem::line(QStringLiteral("_status"), line, true);
  } else if (busy) {
    items << TrayMenuItem::line(QStringLiteral("_status"), textOf("tray.status.connecting"), true);
  }
  if (connected)
    items << TrayMenuItem::line(QStringLiteral("disconnect"), textOf("tray.menu.disconnect"), busy);
  else
    items << TrayMenuItem::line(QStringLiteral("connect"), textOf("tray.menu.connect"), busy);
  items << TrayMenuItem::separatorItem();

  const QList<DesktopNodeSource::Group> groups = services_.servers ? services_.servers->nodesByCountry() : QList<DesktopNodeSource::Group>();
  if (!groups.isEmpty()) {
    // `services_.servers` cannot be null here, since the groups are empty without it.
    const QHash<qint64, int> latencies = services_.servers->latencies();
    const QString selectedCountry = selected ? ServerNode::countryCode(*selected) : QString();
    QList<TrayMenuItem> countries;
    for (const DesktopNodeSource::Group& group : groups) {
      // The name is looked up by the code of the first node; a group without nodes falls back to
      // its own code.
      const QString firstCode = group.nodes.isEmpty() ? group.code : ServerNode::countryCode(group.nodes.first());
      const QString key = QStringLiteral("country.") + firstCode;
      QString label = TextLookup::text(key);
      // A lookup that returns the key itself, or nothing, is taken as having no translation. For
      // `country.XX` the label then becomes plain `XX`.
      if (label == key || label.isEmpty()) label = firstCode;
      if (!selectedCountry.isEmpty() && group.code == selectedCountry)
        label += QStringLiteral(" [") + textOf("tray.menu.current") + QLatin1Char(']');
      TrayMenuItem country;
      country.id = QStringLiteral("country_") + group.code;
      country.label = label;
      country.icon = flagAsset(group.code);
      QList<TrayMenuItem> nodes;
      for (const ServerNode& node : group.nodes) {
        // The selected node is marked and the others are indented with spaces. With a measured
        // latency of 42 the line ends in ` · 42ms`; a node without an entry gets no such ending.
        QString text = (selected && selected->id == node.id ? QStringLiteral("» ") : QStringLiteral("   ")) + node.name;
        const auto latency = latencies.constFind(node.id);
        if (latency != latencies.constEnd()) text += kSeparatorDot + QString::number(*latency) + QStringLiteral("ms");
        nodes << TrayMenuItem::line(QStringLiteral("node_") + QString::number(node.id), text, busy);
      }
      country.children = nodes;
      countries << country;
    }
    TrayMenuItem submenu;
    submenu.id = QStringLiteral("nodes");
    submenu.label = textOf("tray.menu.nodes");
    submenu.children = countries;
    items << submenu << TrayMenuItem::separatorItem();
  }

  // Without a VPN service the tick stands at the tun mode.
  const TunnelMode mode = services_.vpn ? services_.vpn->tunnelMode() : TunnelMode::tun;
  items << TrayMenuItem::line(QStringLiteral("mode_tun"),
                              textOf("tray.menu.mode_tun") + (mode == TunnelMode::tun ? QStringLiteral(" ✓") : QString()));
  items << TrayMenuItem::line(QStringLiteral("mode_compat"), textOf("tray.menu.mode_compat") +
                                                                 (mode == TunnelMode::systemProxy ? QStringLiteral(" ✓") : QString()));
  if (mode == TunnelMode::systemProxy && connected) {
    // The HTTP and SOCKS5 lines share one port. The default stands in when no settings are
    // attached.
    const QString port = QString::number(services_.vpnSettings ? services_.vpnSettings->mixedPort() : VpnSettings::kDefaultMixedPort);
    items << TrayMenuItem::separatorItem();
    items << TrayMenuItem::line(QStringLiteral("_proxy_http"), QStringLiteral("HTTP  127.0.0.1:") + port, true);
    items << TrayMenuItem::line(QStringLiteral("_proxy_socks"), QStringLiteral("SOCKS5  127.0.0.1:") + port, true);
    // Reached only with a connected session, so the pointer is not null.
    if (services_.vpn->tampered()) items << TrayMenuItem::line(QStringLiteral("restore_proxy"), textOf("tray.menu.restore_proxy"));
  }
  items << TrayMenuItem::separatorItem();
  return items;
}

QCoro::Task<void> DesktopController::onTrayMenuItem(QString id) {
  QPointer<DesktopController> self(this);
  // The recorded visibility may lag behind the real window, so it is corrected before the click is
  // acted on.
  co_await syncWindowVisibility();
  if (!self) co_return;
  QPointer<VpnSessionController> vpn = services_.vpn;
  if (id == QLatin1String("show")) {
    co_await showWindow();
  } else if (id == QLatin1String("hide")) {
    co_await hideToTray();
  } else if (id == QLatin1String("connect")) {
    if (vpn) co_await vpn->connectGuarded();
  } else if (id == QLatin1String("disconnect")) {
    if (vpn) co_await vpn->disconnect();
  } else if (id == QLatin1String("mode_tun")) {
    if (vpn) co_await vpn->setTunnelMode(TunnelMode::tun);
  } else if (id == QLatin1String("mode_compat")) {
    if (vpn) co_await vpn->setTunnelMode(TunnelMode::systemProxy);
  } else if (id == QLatin1String("launch_at_startup")) {
    co_await setLaunchAtStartup(!launchAtStartup_);
  } else if (id == QLatin1String("restore_proxy")) {
    if (vpn) co_await vpn->bridge().restoreProxy();
  } else if (id == QLatin1String("quit")) {
    Options options;
    options.reason = QStringLiteral("tray");
    co_await quit(std::move(options));
  } else if (id.startsWith(QLatin1String("node_")) && services_.servers) {
    bool ok = false;
    // Skips the five characters of `node_`, so `node_17` gives 17. An id that is not a number is
    // ignored.
    const qint64 nodeId = id.mid(5).toLongLong(&ok);
    if (!ok) co_return;
    const QList<ServerNode> nodes = services_.servers->nodes();
    const auto it = std::find_if(nodes.begin(), nodes.end(), [nodeId](const ServerNode& n) { return n.id == nodeId; });
    // The click may come from a menu built before the node list changed, so a node that is gone is
    // ignored.
    if (it == nodes.end()) co_return;
    services_.servers->select(*it);
    // A running connection has to be stopped and started again to use the new node. In any other
    // state only the selection changes.
    if (vpn && vpn->status() == VpnStatus::connected) {
      co_await vpn->disconnect();
      co_await Clock::instance().sleep(kNodeSwitchPauseMs);
      // The stop may still be settling after the pause; a connect started meanwhile would be
      // taken for part of it. Wait for it, within reason.
      const qint64 settleBy = Clock::instance().monotonicMs() + kStopSettleMs;
      // `vpn` is tested on each round because the session may be destroyed during a sleep. Pause
      // and settling together take up to about 3300 ms after the disconnect returns; then the
      // connect is tried whatever the status is.
      while (vpn && vpn->status() == VpnStatus::disconnecting && Clock::instance().monotonicMs() < settleBy)
        co_await Clock::instance().sleep(50);
      if (vpn) co_await vpn->connectGuarded();
    }
  }
}

}  // namespace vosk
