#include "app/shell/frame/quick_bootstrap_host.h"

#include "app/foundation/app_config.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/bootstrap_failure_marker.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/storage_unavailable_exception.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/shell/boot/bootstrap_failure_app.h"
#include "app/shell/desktop/desktop_controller.h"
#include "app/foundation/network_monitor.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/quick_frame_clock.h"
#include "app/shell/frame/shell_qml.h"
#include "app/shell/frame/sliced_incubation_controller.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/theme/app_theme_follower.h"

#include <QBuffer>
#include <QSignalBlocker>
#include <algorithm>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <cstdio>
#include <stdexcept>

namespace vosk {
namespace {

const QEvent::Type kFirstFrameDue = static_cast<QEvent::Type>(QEvent::registerEventType());

bool containsText(const QQuickItem* item) {
  if (!item) return false;
  if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) return true;
  const QList<QQuickItem*> children = item->childItems();
  return std::any_of(children.begin(), children.end(), [](const QQuickItem* child) { return containsText(child); });
}

void registerQmlTypesOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  ShellQml::registerTypes();
  qmlRegisterUncreatableType<BootstrapFailureApp>("Vosk", 1, 0, "BootstrapFailureApp",
                                                  QStringLiteral("created by the bootstrap"));
}

// Whether the operating system's apps use the dark mode.
bool systemPrefersDark() {
#ifdef Q_OS_WIN
  const QSettings personalize(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
      QSettings::NativeFormat);
  const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
  if (light.isValid()) return light.toInt() == 0;
#endif
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  return window.lightness() < 128;
}

// The session restore's first read of the token is what opens the sealed store; it runs after
// the first frame so that nothing but the stores and settings delays the start.
QCoro::Task<void> readStoredToken(SecureStorage* storage) {
  try {
    co_await storage->readToken();
  } catch (const StorageUnavailableException& e) {
    AppLogger::warn(QStringLiteral("session restore: secure storage unavailable"), e);
  }
}

}  // namespace

QuickBootstrapHost::QuickBootstrapHost(QQmlEngine* engine, QQuickWindow* window, QStringList args, QObject* parent)
    : QObject(parent), engine_(engine), window_(window), args_(std::move(args)), windowManager_(window) {
  registerQmlTypesOnce();
  theme_ = new AppTheme(this);
  theme_->switchTo(systemPrefersDark(), AppTheme::Transition::immediate);
  if (engine_) ShellQml::setup(engine_, theme_);
  // Pages built ahead of their navigation are created in slices between the window's frames.
  if (engine_ && !engine_->incubationController()) {
    incubation_ = std::make_unique<SlicedIncubationController>();
    engine_->setIncubationController(incubation_.get());
  }
  WindowManager::setInstance(&windowManager_);
  bootstrap_ = std::make_unique<Bootstrap>(*this, args_);
  if (window_) {
    connect(window_, &QQuickWindow::frameSwapped, this, &QuickBootstrapHost::onFrameSwapped);
    if (!FrameClock::hasInstance()) {
      frameClock_ = new QuickFrameClock(window_, this);
      frameClock_->setHoldForFirstFrame(true);
      FrameClock::setInstance(frameClock_);
    }
  }
}

void QuickBootstrapHost::onFrameSwapped() {
  if (firstFrameShown_ || !bootstrap_->firstFrameReleased()) return;
  // The start-up benchmark times the process up to its first presented frame.
  if (!reportedFirstFrame_ && qEnvironmentVariableIsSet("VOSK_REPORT_FIRST_FRAME")) {
    reportedFirstFrame_ = true;
    std::fputs("first-frame\n", stdout);
    std::fflush(stdout);
  }
  markFirstFrameShown();
}

void QuickBootstrapHost::markFirstFrameShown() {
  if (firstFrameShown_) return;
  firstFrameShown_ = true;
  ShellQml::warmUpBootText(AppTranslations::instance().locale());
  if (frameClock_) frameClock_->setHoldForFirstFrame(false);
  // Out of the render signal: what waited for the first frame runs on the next turn, ahead of
  // the pages' own first-frame work (their texts, and with them the font system), so that the
  // boot starts at once and that work runs while the boot waits for the network.
  for (auto& fn : afterFirstFrame_) firstFrameDue_.push_back(std::move(fn));
  afterFirstFrame_.clear();
  QCoreApplication::postEvent(this, new QEvent(kFirstFrameDue), Qt::HighEventPriority);
}

bool QuickBootstrapHost::event(QEvent* event) {
  if (event->type() != kFirstFrameDue) return QObject::event(event);
  auto due = std::move(firstFrameDue_);
  firstFrameDue_.clear();
  for (auto& fn : due) fn();
  loadIconFontBeforeText();
  return true;
}

void QuickBootstrapHost::loadIconFontBeforeText() {
  if (!engine_) return;
  // Adding a font makes each window lay every text out again on its next frame, with every
  // font loaded anew: at start-up that costs about as much as the texts' first layout. The
  // pages' texts come on the next turns, so the icon font goes in now; while the window shows
  // no text yet there is nothing to lay out again, and the window is not told.
  const bool textShown = window_ && containsText(window_->contentItem());
  const QSignalBlocker quiet(textShown ? nullptr : qGuiApp);
  ShellQml::loadFonts();
}

void QuickBootstrapHost::afterFirstFrame(std::function<void()> fn) {
  if (firstFrameShown_) {
    QTimer::singleShot(0, this, std::move(fn));
    return;
  }
  afterFirstFrame_.push_back(std::move(fn));
}

QuickBootstrapHost::~QuickBootstrapHost() {
  removeRoot();
  // The desktop shell drives this host's window: it goes before the window's handle does.
  auto& registry = ServiceRegistry::instance();
  if (auto* desktop = registry.find<DesktopController>(); desktop && &desktop->window() == &windowManager_) {
    if (registry.find<DesktopShell>() == desktop) registry.remove<DesktopShell>();
    if (registry.find<AppQuit>() == desktop) registry.remove<AppQuit>();
    registry.remove<DesktopController>();
  }
  if (engine_ && incubation_ && engine_->incubationController() == incubation_.get())
    engine_->setIncubationController(nullptr);
  if (&UiHost::instance() == &uiHost_) UiHost::setInstance(nullptr);
  if (frameClock_ && &FrameClock::instance() == frameClock_) FrameClock::setInstance(nullptr);
  if (WindowManager::instance() == &windowManager_) WindowManager::setInstance(nullptr);
}

void QuickBootstrapHost::start() { detachTask(bootstrap_->main(), QStringLiteral("bootstrap")); }

void QuickBootstrapHost::deferFirstFrame() {
  if (!window_) return;
  window_->contentItem()->setVisible(false);
}

void QuickBootstrapHost::allowFirstFrame() {
  if (!window_) return;
  window_->contentItem()->setVisible(true);
  if (Bootstrap::startMinimized(args_)) {
    // Hidden to the tray: no frame comes, and nothing waits for one.
    markFirstFrameShown();
    return;
  }
  window_->show();
  window_->update();
  // A window that never presents (no display to draw on) must not hold the start back.
  QTimer::singleShot(kFirstFrameWaitMs, this, [this] { markFirstFrameShown(); });
}

QQuickItem* QuickBootstrapHost::createItem(const QString& url, const QVariantMap& properties) {
  if (!engine_ || !window_) throw std::runtime_error("no window to show the application in");
  QQmlComponent component(engine_, QUrl(url));
  if (component.isError()) throw std::runtime_error(component.errorString().toStdString());
  QObject* object = component.createWithInitialProperties(properties, engine_->rootContext());
  auto* item = qobject_cast<QQuickItem*>(object);
  if (!item) {
    delete object;
    throw std::runtime_error((url + QStringLiteral(": ") + component.errorString()).toStdString());
  }
  item->setParentItem(window_->contentItem());
  item->setParent(window_);
  return item;
}

QCoro::Task<void> QuickBootstrapHost::runAppRoot(BootStores stores) {
  (void)AppConfig::flavor();  // the root cannot run without its configuration
  // A retried start: the old root and the services over the old stores go first.
  removeRoot();
  releaseServices();
  auto& registry = ServiceRegistry::instance();
  LocalStorage* local = registry.put(std::move(stores.localStorage));
  SecureStorage* secure = registry.put(std::move(stores.secureStorage));

  AppTranslations& translations = AppTranslations::instance();
  TextLookup::install([&translations](const QString& key, const TextLookup::Params& params) {
    return translations.text(key, params);
  });
  if (auto* settings = registry.find<AppSettings>()) {
    // The root is built in its theme at once; later changes of the setting or, in the system
    // mode, of the system's colours blend over. Both re-render every open page in place.
    themeFollower_ = std::make_unique<AppThemeFollower>(*theme_, &systemPrefersDark);
    themeFollower_->setMode(settings->themeMode(), AppTheme::Transition::immediate);
    connect(settings, &AppSettings::themeModeChanged, themeFollower_.get(), [follower = themeFollower_.get(), settings] {
      follower->setMode(settings->themeMode(), AppTheme::Transition::animated);
    });
    translations.setLocale(settings->locale());
    connect(settings, &AppSettings::localeChanged, &translations,
            [settings, &translations] { translations.setLocale(settings->locale()); });
  }
  // The window's behaviour runs from the first frame on; the services it shows in the tray are
  // attached by the binding once it has made them.
  auto* desktop = registry.put(std::make_unique<DesktopController>(local, windowManager_));
  registry.putExternal<DesktopShell>(desktop);
  registry.putExternal<AppQuit>(desktop);

  QQuickItem* item = createItem(QString::fromLatin1(kRootUrl), {});
  root_ = item;
  removeFailureApp();
  uiHost_.attach(item);
  UiHost::setInstance(&uiHost_);
  uiHost_.replaceAll(AppRoutes::initialRoute(*local));

  afterFirstFrame([secure] { detachTask(readStoredToken(secure), QStringLiteral("session restore")); });
  co_return;
}

bool QuickBootstrapHost::bindServices() {
  if (servicesBound_) return true;
  auto& registry = ServiceRegistry::instance();
  try {
    if (registerServices_) registerServices_(registry);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    removeRoot();
    releaseServices();
    bootstrap_->fail(failure);
    return false;
  }
  servicesBound_ = true;
  if (root_) root_->setProperty("networkMonitor", QVariant::fromValue<QObject*>(registry.find<NetworkMonitor>()));
  return true;
}

void QuickBootstrapHost::releaseServices() {
  servicesBound_ = false;
  if (releaseServices_) releaseServices_();
}

void QuickBootstrapHost::removeRoot() {
  if (!root_) return;
  uiHost_.detach();
  root_->setVisible(false);
  root_->deleteLater();
  root_.clear();
}

void QuickBootstrapHost::removeFailureApp() {
  if (failureItem_) failureItem_->deleteLater();
  if (failureApp_) failureApp_->deleteLater();
  failureItem_.clear();
  failureApp_.clear();
}

void QuickBootstrapHost::runFailureApp(std::exception_ptr error, std::function<QCoro::Task<void>()> retry) {
  removeFailureApp();
  removeRoot();
  themeFollower_.reset();  // the failure app follows the system, not the settings
  theme_->switchTo(systemPrefersDark(), AppTheme::Transition::immediate);
  auto* app = new BootstrapFailureApp(BootstrapFailureMarker::errorTypeName(error), std::move(retry), this);
  failureApp_ = app;
  try {
    failureItem_ = createItem(QString::fromLatin1(kFailureAppUrl), {{QStringLiteral("app"), QVariant::fromValue(app)}});
  } catch (...) {
    AppLogger::error(QStringLiteral("boot-failure app could not be shown"), std::current_exception());
  }
  if (window_ && !window_->isVisible()) window_->show();
}

QByteArray QuickBootstrapHost::screenshot() const {
  if (!window_ || !window_->isVisible()) return {};
  const QImage image = window_->grabWindow();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

}  // namespace vosk
