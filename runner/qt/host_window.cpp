/*
 * Builds the engine, the window and the channels, runs the application library in them and takes
 * them down again. Create works in a fixed order: native window, bus and registrars, plugins,
 * event filter, and last the application's entry function. After that, native messages come in
 * through nativeEventFilter and posted ones through event, and both can reach the plugins through
 * the plugin registrar. Quitting, the end of the session and the destructor all lead to
 * EndSession, which does its work once.
 */
#include "runner/qt/host_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cstdio>

#include "runner/core/core_library.h"
#include "runner/core/host_entry.h"
#include "runner/core/plugin_registrant.h"
#include "runner/core/startup_log.h"
#include "runner/core/system_proxy.h"
#include "runner/core/vpn_plugin.h"
#include "runner/platform/title_bar.h"
#include "runner/platform/window_messages.h"
#include "runner/qt/app_entry.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace vosk {
namespace {

// A window message posted to the host window, handled later on the UI thread as Windows
// would deliver a posted message.
class WindowMessageEvent : public QEvent {
 public:
  // The number is reserved on the first call and then kept, so the constructor and
  // HostWindow::event compare the same type.
  static QEvent::Type EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  WindowMessageEvent(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
      : QEvent(EventType()), window(window), message(message), wparam(wparam), lparam(lparam) {}
  WindowHandle window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

QString ApplicationLibraryPath() {
  // By full path from the program's own folder: an elevated process must never search for it.
#if defined(Q_OS_WIN)
  const QString name = QStringLiteral("voskapp.dll");
#else
  const QString name = QStringLiteral("libvoskapp.so");
#endif
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
}

// The program's icon in runner/platform/win32/resources/app_resources.rc.
constexpr int kProgramIconResource = 101;

// The class and the window carry the program's icon: the taskbar, Alt+Tab and the title bar
// show it.
void UseProgramIcon(WId window) {
#if defined(Q_OS_WIN)
  const HWND hwnd = reinterpret_cast<HWND>(window);
  const HINSTANCE module = GetModuleHandleW(nullptr);
  auto load = [module](int width, int height) {
    // Width 0 asks for the system's default icon size; otherwise the given size is used. The
    // handles are not destroyed here, because the class and the window go on using them.
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON, width, height,
                                         width ? 0 : LR_DEFAULTSIZE));
  };
  if (HICON big = load(0, 0)) {
    SetClassLongPtrW(hwnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(big));
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  }
  if (HICON little = load(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON))) {
    SetClassLongPtrW(hwnd, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(little));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little));
  }
#else
  (void)window;
#endif
}

}  // namespace

HostWindow::HostWindow(std::vector<std::string> arguments, bool start_minimized)
    : arguments_(std::move(arguments)), start_minimized_(start_minimized) {}

HostWindow::~HostWindow() {
  // Removed before the members go, so no native message meets a half-destroyed window. The
  // application object must still exist at this point.
  QCoreApplication::instance()->removeNativeEventFilter(this);
  // Needed where aboutToQuit never came, such as after a failed Create; otherwise it returns at
  // once.
  EndSession();
  // The plugins go first (the VPN plugin stops the core and restores the proxy once more), then
  // the application's window and engine.
  if (plugin_registrar_) plugin_registrar_->DestroyPlugins();
  // The library registered last goes first.
  for (auto it = library_registrars_.rbegin(); it != library_registrars_.rend(); ++it) (*it)->DestroyPlugins();
  // The window goes before the engine, since QML objects must not outlive their engine.
  window_.reset();
  engine_.reset();
  if (bus_) bus_->Close();
}

int HostWindow::Create() {
  LogLine("OnCreate: start");
  engine_ = std::make_unique<QQmlEngine>();
  LogLine("OnCreate: creating QQmlEngine + QQuickWindow (engine init)");
  window_ = std::make_unique<QQuickWindow>();
  // A second start finds this window by its class and title (FindWindowW), so the class is
  // ours rather than Qt's generated one; the Windows platform plugin of our Qt build takes the
  // name from this property when it registers the class.
  window_->setProperty("_q_windowsClassName", QString::fromUtf16(kMainWindowClass));
  window_->setTitle(QString::fromUtf8(kMainWindowTitleUtf8));
  // The platform may refuse the native window; Qt then leaves the window without a handle.
  window_->create();
  if (!window_->handle()) {
    LogLine("OnCreate: engine/view null — aborting");
    return 1;
  }
  UseProgramIcon(window_->winId());
  window_->setGeometry(kMainWindowX, kMainWindowY, kMainWindowWidth, kMainWindowHeight);
  // Shared, so that the handler can disconnect itself once it has run. With this object as context
  // it runs on this object's thread, even when the signal comes from the render thread.
  auto first_frame = std::make_shared<QMetaObject::Connection>();
  *first_frame = connect(window_.get(), &QQuickWindow::frameSwapped, this, [first_frame] {
    QObject::disconnect(*first_frame);
    LogLine("first frame RENDERED (raster present ok)");
  });
  platform::ApplyTitleBarTheme(reinterpret_cast<platform::NativeWindow>(window_->winId()));

  LogLine("OnCreate: view controller ready, registering plugins");
  bus_ = new ChannelBus(&dispatcher_, &dispatcher_);
  plugin_registrar_ = std::make_unique<PluginRegistrar>(bus_->host_messenger(), this, "VoskVpnPlugin");
  app_registrar_ = new PluginRegistrar(bus_->app_messenger(), nullptr, "voskapp");
  PluginRegistrant::RegisterAll(PluginRegistrant::BuildTable(), [this](const std::string& name) {
    // The vector may move its elements as it grows, but the registrars stay where they are, so the
    // raw pointers handed out remain valid.
    library_registrars_.push_back(std::make_unique<PluginRegistrar>(bus_->host_messenger(), this, name));
    return library_registrars_.back().get();
  });
  VpnPlugin::RegisterWithRegistrar(plugin_registrar_.get());
  link_relay_ = std::make_unique<DeepLinkRelay>(bus_->host_messenger());
  LogLine("OnCreate: plugins registered (libvosk preload kicked)");

  // In place before the application starts, so a session end during its start is handled too.
  QCoreApplication::instance()->installNativeEventFilter(this);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &HostWindow::EndSession);

  // A failed start returns before the window is shown; destroying this object then undoes the
  // steps above.
  if (const int rc = StartApplication(); rc != 0) return rc;
  if (!start_minimized_) window_->showNormal();
  window_->requestUpdate();
  LogLine("OnCreate: done (window shown, first frame requested)");
  return 0;
}

int HostWindow::StartApplication() {
  app_library_.setFileName(ApplicationLibraryPath());
  // resolve loads the library if needed and returns null when either the loading or the symbol
  // lookup fails, so one test covers both.
  auto entry = reinterpret_cast<VoskAppMainFn>(app_library_.resolve(kVoskAppMainSymbol));
  if (!entry) {
    const std::string reason = app_library_.errorString().toStdString();
    LogLine("OnCreate: cannot load the application library: " + reason);
    std::fprintf(stderr, "VoskVPN: cannot load %s: %s\n", qPrintable(app_library_.fileName()), reason.c_str());
    return 1;
  }
  argv_.clear();
  // These point into the strings of arguments_, which must not change from here on. Two arguments
  // give three entries, the last one null, with argc 2.
  for (auto& argument : arguments_) argv_.push_back(argument.data());
  argv_.push_back(nullptr);
  // The context lives only during the entry call, so the application must copy the fields it wants
  // to keep.
  VoskHostContext context;
  context.argc = static_cast<int>(arguments_.size());
  context.argv = argv_.data();
  context.engine = engine_.get();
  context.window = window_.get();
  context.registrar = app_registrar_;
  return entry(&context);
}

void HostWindow::Activate() {
  if (!window_) return;
  // A window that is already showing keeps its state; showNormal would shrink a maximized one.
  if (window_->visibility() == QWindow::Minimized || !window_->isVisible()) window_->showNormal();
  window_->raise();
  window_->requestActivate();
}

void HostWindow::DeliverLink(std::string link) {
  // A link that comes before Create has made the relay is dropped.
  if (link_relay_) link_relay_->Deliver(std::move(link));
}

void HostWindow::EndSession() {
  if (ended_) return;
  // Set before the work, so a nested call does nothing. It is a plain bool, so calls belong on the
  // UI thread.
  ended_ = true;
  // Plugins hear of the shutdown before the core is told to stop, and the proxy is restored last.
  if (plugin_registrar_) plugin_registrar_->NotifyShutdown();
  CoreLibrary::Instance().Stop();
  SystemProxy::Instance().RestoreForExit();
}

// The handle is the QQuickWindow pointer, not the system's window id. The power messages in
// nativeEventFilter carry the same pointer.
WindowHandle HostWindow::GetNativeWindow() const { return window_.get(); }

WindowHandle HostWindow::GetRootWindow(WindowHandle window) const { return window; }

bool HostWindow::PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Qt takes ownership of the event, and postEvent may be called from any thread. True means
  // queued, not handled.
  QCoreApplication::postEvent(this, new WindowMessageEvent(window, message, wparam, lparam));
  return true;
}

bool HostWindow::event(QEvent* event) {
  if (event->type() == WindowMessageEvent::EventType()) {
    auto* posted = static_cast<WindowMessageEvent*>(event);
    if (plugin_registrar_) {
      // The result is dropped, as the poster has long since returned.
      plugin_registrar_->HandleTopLevelWindowProc(posted->window, posted->message, posted->wparam, posted->lparam);
    }
    return true;
  }
  return QObject::event(event);
}

bool HostWindow::nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) {
#if defined(Q_OS_WIN)
  // The type is tested before message is read as a MSG.
  if (event_type != "windows_generic_MSG" || !window_) return false;
  const MSG* msg = static_cast<const MSG*>(message);
  if (msg->hwnd != reinterpret_cast<HWND>(window_->winId())) return false;
  switch (msg->message) {
    // Agrees to the session end but stops nothing yet, because it can still be cancelled.
    case WM_QUERYENDSESSION:
      *result = 1;
      return true;
    case WM_ENDSESSION:
      // The session goes on after all, so the core keeps running.
      if (msg->wParam == 0) break;
      // Windows may end the process once this message is answered, so the clean-up cannot wait for
      // aboutToQuit.
      EndSession();
      *result = 0;
      return true;
    case WM_POWERBROADCAST:
      if (plugin_registrar_) {
        // Only when a plugin gives a result does the message stop here; otherwise Qt handles it as
        // well.
        if (auto handled = plugin_registrar_->HandleTopLevelWindowProc(window_.get(), msg->message, msg->wParam,
                                                                      msg->lParam)) {
          *result = *handled;
          return true;
        }
      }
      break;
    case platform::kWmDwmColorizationColorChanged:
      platform::ApplyTitleBarTheme(msg->hwnd);
      // Not consumed, so Qt sees the colour change too.
      break;
    default:
      break;
  }
#else
  (void)event_type;
  (void)message;
  (void)result;
#endif
  return false;
}

}  // namespace vosk
