/*
 * Makes the C++ types, the component QML files and the image providers available to a QML engine,
 * and prepares the icon font and the boot text. Setting up an engine registers the types once per
 * process, then attaches the theme and the providers to that engine. Singleton factories run
 * later, when QML first uses a name, and by then they expect to find the engine's theme. The icon
 * font is loaded in the same lazy way, while the boot text is laid out once on a warm-up thread.
 */
#include "app/shell/frame/shell_qml.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextLayout>
#include <mutex>
#include <QResource>
#include <QQmlEngine>
#include <QtQml>

#include "app/foundation/boot_orchestrator.h"
#include "app/shell/common/paged_list_controller.h"
#include "app/shell/components/ambient_animation.h"
#include "app/shell/components/arc_spinner_item.h"
#include "app/shell/components/brand_gradient_item.h"
#include "app/shell/components/countdown_ticker.h"
#include "app/shell/components/country_flag.h"
#include "app/shell/components/fade_mask_item.h"
#include "app/shell/components/flag_image_provider.h"
#include "app/shell/components/link_icon_provider.h"
#include "app/shell/components/icon_outline_item.h"
#include "app/shell/components/latency_badge_style.h"
#include "app/shell/components/marquee_controller.h"
#include "app/shell/components/refresh_icon_button_controller.h"
#include "app/shell/components/refresh_wrapper_controller.h"
#include "app/shell/components/rounded_mask_item.h"
#include "app/shell/components/showing.h"
#include "app/shell/components/soft_shadow_item.h"
#include "app/shell/components/tap_guard.h"
#include "app/shell/components/widget_sources.h"
#include "app/shell/desktop/desktop_window_bridge.h"
#include "app/shell/settings/settings_screens.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/home/home_layout.h"
#include "app/shell/home/home_refresh_entry.h"
#include "app/shell/home/nav_guard.h"
#include "app/shell/frame/keyboard_inset.h"
#include "app/shell/frame/qml_ui_host.h"
#include "app/shell/home/depleted_options.h"
#include "app/shell/home/proxy_tamper_banner.h"
#include "app/shell/home/subscription_card_model.h"
#include "app/foundation/warm_up_thread.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/illustrations/confetti_item.h"
#include "app/shell/illustrations/connect_halo_item.h"
#include "app/shell/illustrations/purchase_celebration.h"
#include "app/shell/illustrations/reward_celebration.h"
#include "app/shell/illustrations/shield_item.h"
#include "app/shell/illustrations/spotlight_item.h"
#include "app/shell/illustrations/world_map_item.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/shell/overlays/app_dialogs.h"
#include "app/shell/overlays/app_toast.h"
#include "app/shell/overlays/sheet_controller.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/theme/app_typography.h"
#include "app/shell/theme/brand_image_provider.h"

namespace vosk {
namespace {

// The engine's theme; an engine set up without one gets its own (both singletons read it).
AppTheme* themeOf(QQmlEngine* engine) {
  // After ShellQml::setup the lookup succeeds, and the fallback serves an engine that skipped it.
  // The new theme is stored on the engine because the Theme and AppPalette factories call this
  // separately; without that each would build its own, and the palette would not belong to the
  // theme that QML sees.
  AppTheme* theme = AppTheme::forEngine(engine);
  if (!theme) {
    theme = new AppTheme(engine);
    AppTheme::setForEngine(engine, theme);
  }
  return theme;
}

// Called once per module URI, so the same C++ types can be imported under either name. The string
// passed last is the name QML uses, which may differ from the class: SoftShadowItem is written
// SoftShadow.
void registerNative(const char* uri) {
  qmlRegisterType<WorldMapItem>(uri, 1, 0, "WorldMapItem");
  qmlRegisterType<ShieldItem>(uri, 1, 0, "ShieldItem");
  qmlRegisterType<SpotlightItem>(uri, 1, 0, "SpotlightItem");
  qmlRegisterType<ConnectHaloItem>(uri, 1, 0, "ConnectHaloItem");
  qmlRegisterType<ConfettiItem>(uri, 1, 0, "ConfettiItem");
  qmlRegisterType<SoftShadowItem>(uri, 1, 0, "SoftShadow");
  qmlRegisterType<BrandGradientItem>(uri, 1, 0, "BrandGradient");
  qmlRegisterType<RoundedMaskItem>(uri, 1, 0, "RoundedMask");
  qmlRegisterType<FadeMaskItem>(uri, 1, 0, "FadeMask");
  qmlRegisterType<KeyboardInset>(uri, 1, 0, "KeyboardInset");
  // Uncreatable types are registered so that QML can name them and use their enums or attached
  // properties; declaring one as an element fails with the message given here.
  qmlRegisterUncreatableType<Showing>(uri, 1, 0, "Showing", QStringLiteral("an attached property: item.Showing.shown"));
  qmlRegisterType<ArcSpinnerItem>(uri, 1, 0, "ArcSpinner");
  qmlRegisterType<AmbientAnimation>(uri, 1, 0, "AmbientAnimation");
  qmlRegisterType<IconOutlineItem>(uri, 1, 0, "IconOutline");
  qmlRegisterType<TapGuard>(uri, 1, 0, "TapGuard");
  qmlRegisterType<HomeRefreshEntry>(uri, 1, 0, "HomeRefreshEntryController");
  // A factory that returns a new object leaves it to the engine, which deletes it when the engine
  // itself goes.
  qmlRegisterSingletonType<HomeLayout>(uri, 1, 0, "HomeLayout",
                                       [](QQmlEngine*, QJSEngine*) -> HomeLayout* { return new HomeLayout(); });
  qmlRegisterSingletonType<NavGuard>(uri, 1, 0, "NavGuard", [](QQmlEngine*, QJSEngine*) -> NavGuard* { return new NavGuard(); });
  qmlRegisterType<RefreshWrapperController>(uri, 1, 0, "RefreshWrapperController");
  qmlRegisterType<RefreshIconButtonController>(uri, 1, 0, "RefreshIconButtonController");
  qmlRegisterType<MarqueeController>(uri, 1, 0, "MarqueeController");
  qmlRegisterType<CountdownTicker>(uri, 1, 0, "CountdownTicker");
  qmlRegisterType<RewardCelebration>(uri, 1, 0, "RewardCelebration");
  qmlRegisterType<PurchaseCelebration>(uri, 1, 0, "PurchaseCelebration");
  qmlRegisterType<SubscriptionCardModel>(uri, 1, 0, "SubscriptionCardModel");
  qmlRegisterType<ProxyTamperBanner>(uri, 1, 0, "ProxyTamperBanner");
  qmlRegisterUncreatableType<DepletedOptions>(uri, 1, 0, "DepletedOptions", QStringLiteral("opened by the subscription card"));
  qmlRegisterUncreatableType<AppToastEntry>(uri, 1, 0, "AppToastEntry", QStringLiteral("created by AppToast"));
  qmlRegisterUncreatableType<AppDialogController>(uri, 1, 0, "AppDialogController", QStringLiteral("opened by AppDialogs"));
  qmlRegisterUncreatableType<SheetController>(uri, 1, 0, "SheetController", QStringLiteral("opened by AppDialogs"));
  qmlRegisterUncreatableType<PagedListController>(uri, 1, 0, "PagedListController", QStringLiteral("a base class"));
  qmlRegisterUncreatableType<BaseController>(uri, 1, 0, "BaseController", QStringLiteral("a base class"));

  // The engine would take ownership of whatever a singleton factory returns. This theme may have
  // been supplied by the caller of setup, so it is marked as C++ owned and survives the engine's
  // clean-up.
  qmlRegisterSingletonType<AppTheme>(uri, 1, 0, "Theme", [](QQmlEngine* e, QJSEngine*) -> AppTheme* {
    AppTheme* theme = themeOf(e);
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
  });
  // The palette is a part of the theme, so it comes through the same lookup and must not be
  // deleted by the engine on its own.
  qmlRegisterSingletonType<AppPalette>(uri, 1, 0, "AppPalette", [](QQmlEngine* e, QJSEngine*) -> AppPalette* {
    auto* palette = themeOf(e)->palette();
    QQmlEngine::setObjectOwnership(palette, QQmlEngine::CppOwnership);
    return palette;
  });
  qmlRegisterSingletonType<AppTypography>(uri, 1, 0, "Typography", [](QQmlEngine* e, QJSEngine*) -> AppTypography* {
    auto* typography = AppTypography::forEngine(e);
    QQmlEngine::setObjectOwnership(typography, QQmlEngine::CppOwnership);
    return typography;
  });
  // instance() gives an object that exists independently of the engine. The ownership mark is set
  // before it is returned, since otherwise tearing down the engine would delete something C++ code
  // still refers to.
  qmlRegisterSingletonType<AppToast>(uri, 1, 0, "AppToast", [](QQmlEngine*, QJSEngine*) -> AppToast* {
    QQmlEngine::setObjectOwnership(&AppToast::instance(), QQmlEngine::CppOwnership);
    return &AppToast::instance();
  });
  qmlRegisterSingletonType<WidgetSources>(uri, 1, 0, "WidgetSources", [](QQmlEngine*, QJSEngine*) -> WidgetSources* {
    QQmlEngine::setObjectOwnership(&WidgetSources::instance(), QQmlEngine::CppOwnership);
    return &WidgetSources::instance();
  });
  qmlRegisterSingletonType<AppRoutes>(uri, 1, 0, "AppRoutes",
                                      [](QQmlEngine*, QJSEngine*) -> AppRoutes* { return new AppRoutes(); });
  qmlRegisterSingletonType<AppDialogs>(uri, 1, 0, "AppDialogs",
                                       [](QQmlEngine*, QJSEngine*) -> AppDialogs* { return new AppDialogs(); });
  qmlRegisterSingletonType<CountryFlag>(uri, 1, 0, "CountryFlag",
                                        [](QQmlEngine*, QJSEngine*) -> CountryFlag* { return new CountryFlag(); });
  qmlRegisterSingletonType<DesktopWindowBridge>(uri, 1, 0, "Desktop",
                                                [](QQmlEngine*, QJSEngine*) -> DesktopWindowBridge* { return new DesktopWindowBridge(); });
  qmlRegisterSingletonType<LatencyBadgeStyle>(uri, 1, 0, "LatencyStyle", [](QQmlEngine*, QJSEngine*) -> LatencyBadgeStyle* {
    return new LatencyBadgeStyle();
  });
}

}  // namespace

// The static initialiser runs on the first call only, so the font is added to the database once
// and later calls just return the stored family name.
QString ShellQml::loadFonts() {
  static QString family = [] {
    // Handed over as the resource's own bytes: the font database keeps what it is given, and a
    // file read from the resources would be a second copy of the font on the heap.
    const QResource resource(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
    // fromRawData copies nothing, so the bytes have to stay valid for as long as the font is in
    // use, which holds while the resource remains registered. A compressed resource has no such
    // bytes to point at and is unpacked into a buffer of its own.
    const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
                                ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size())
                                : resource.uncompressedData();
    // The bundled file names its family "Vosk App Icons": under the upstream name an installed
    // copy of the font (Debian ships it, as WOFF2 among others) won the match, so the icons
    // depended on that copy's version, and the first icon decompressed it on the UI thread.
    const int id = QFontDatabase::addApplicationFontFromData(data);
    // If the font could not be added, the id is -1 and the list is empty; the fixed name then
    // keeps the family from being an empty string.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QStringLiteral("Vosk App Icons") : families.first();
  }();
  return family;
}

// Lays the boot text out as a single line with no width limit and returns its natural width, or 0
// when no line could be made. The warm-up discards the result: it calls this for the set-up work
// that a first text layout causes.
qreal ShellQml::layOutBootText(const QString& locale) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(14);  // the step text's designed size
  QTextLayout layout(AppTranslations::translate(locale, QStringLiteral("boot.initializing")), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  return line.isValid() ? line.naturalTextWidth() : 0;
}

// Only the first call starts the warm-up, with its locale; a later call with another locale does
// nothing. The outer lambda may hold a reference because call_once runs it before returning, but
// the inner one copies the locale, as it runs on another thread when the caller's string may be
// gone.
void ShellQml::warmUpBootText(const QString& locale) {
  static std::once_flag once;
  std::call_once(once, [&locale] {
    WarmUpThread::start(QStringLiteral("Text set-up"), [locale] { (void)layOutBootText(locale); },
                        WarmUpThread::When::afterFirstFrame);
  });
}

// QML type registrations belong to the process, not to an engine, so setting up a second engine
// must not repeat them.
void ShellQml::registerTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  // The icon font is registered when the first icon asks for its family, not before the first
  // frame: reading and parsing it costs start-up time and resident memory for a root that
  // shows no icon.
  qmlRegisterSingletonType("Vosk", 1, 0, "IconFont", [](QQmlEngine*, QJSEngine* js) -> QJSValue {
    QJSValue font = js->newObject();
    font.setProperty(QStringLiteral("family"), loadFonts());
    return font;
  });
  qmlRegisterUncreatableType<BootOrchestrator>("Vosk", 1, 0, "BootOrchestrator", QStringLiteral("created by the splash binding"));
  AppTranslations::registerQmlTypes();  // the `Tr` singleton of module "Vosk" that the components use
  // Makes the list known to the meta-type system, so that it can be carried by a QVariant or a
  // queued signal.
  qRegisterMetaType<ConfettiParticleList>();

  registerNative(kCoreUri);
  registerNative(kUri);
  SettingsScreens::registerTypes();

  // The directory listing decides which components exist: adding a QML file there is enough to
  // register it. For example, ":/shell/qml/components/Foo.qml" becomes the URL
  // "qrc:/shell/qml/components/Foo.qml" and the type Foo, so a file's base name has to be a valid
  // QML type name.
  const QString base = QStringLiteral(":/shell/qml/components");
  // No name filter: a wildcard filter compiles a regular expression, which pulls the whole
  // regular-expression engine into a start that needs none.
  for (const QFileInfo& file : QDir(base).entryInfoList(QDir::Files, QDir::Name)) {
    if (file.suffix() != QLatin1String("qml")) continue;
    const QUrl url(QStringLiteral("qrc") + file.absoluteFilePath());
    // Kept in a local because constData() points into it during the registration calls below.
    const QByteArray name = file.completeBaseName().toUtf8();
    if (name == "Icons") {
      qmlRegisterSingletonType(url, kCoreUri, 1, 0, name.constData());
      qmlRegisterSingletonType(url, kUri, 1, 0, name.constData());
    } else {
      qmlRegisterType(url, kUri, 1, 0, name.constData());
    }
  }
}

// Call this before loading any QML into the engine, since imports resolve against the registered
// types and the theme has to be attached before a singleton factory looks for it. Calling it again
// for the same engine sets the theme anew but keeps the providers already there.
void ShellQml::setup(QQmlEngine* engine, AppTheme* theme) {
  registerTypes();
  AppTheme::setForEngine(engine, theme);
  if (!engine->imageProvider(QStringLiteral("brand"))) engine->addImageProvider(QStringLiteral("brand"), new BrandImageProvider);
  if (!engine->imageProvider(QStringLiteral("flag"))) engine->addImageProvider(QStringLiteral("flag"), new FlagImageProvider);
  if (!engine->imageProvider(QStringLiteral("linkicon")))
    engine->addImageProvider(QStringLiteral("linkicon"), new LinkIconProvider);
}

}  // namespace vosk

