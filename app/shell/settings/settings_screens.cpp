/*
 * Publishes the view classes of the settings screens to QML and builds one view for each page that
 * asks. registerTypes() has to run before QML importing the module is loaded; a page then calls
 * its factory on the singleton and passes itself, which ties the view's lifetime to the page.
 */
#include "app/shell/settings/settings_screens.h"

#include "app/foundation/service_registry.h"
#include "app/shell/frame/cpp_owned.h"
#include "app/foundation/ui_host.h"
#include "app/shell/settings/direct_domains_view.h"
#include "app/shell/settings/per_app_view.h"
#include "app/shell/settings/value_editor.h"
#include "app/shell/settings/vpn_settings_view.h"
#include "app/vpn/vpn_settings.h"

#include <QQmlEngine>

namespace vosk {

void SettingsScreens::registerTypes() {
  // Makes repeated calls harmless: the types are registered by the first call in the process, and
  // later ones return here.
  static bool done = false;
  if (done) return;
  done = true;
  qmlRegisterUncreatableType<VpnSettingsView>(kUri, 1, 0, "VpnSettingsView", QStringLiteral("from SettingsScreens"));
  qmlRegisterUncreatableType<DirectDomainsView>(kUri, 1, 0, "DirectDomainsView", QStringLiteral("from SettingsScreens"));
  qmlRegisterUncreatableType<PerAppView>(kUri, 1, 0, "PerAppView", QStringLiteral("from SettingsScreens"));
  qmlRegisterUncreatableType<ValueEditorState>(kUri, 1, 0, "ValueEditorState", QStringLiteral("from the editor"));
  // The engine calls this factory when QML first uses the singleton, and owns the object it
  // returns.
  qmlRegisterSingletonType<SettingsScreens>(kUri, 1, 0, "SettingsScreens",
                                            [](QQmlEngine*, QJSEngine*) -> SettingsScreens* { return new SettingsScreens(); });
}

QObject* SettingsScreens::vpnSettings(QObject* page) { return cppOwned(new VpnSettingsView(VpnSettingsView::fromRegistry(), page)); }

QObject* SettingsScreens::directDomains(QObject* page) {
  return cppOwned(new DirectDomainsView(ServiceRegistry::instance().find<VpnSettings>(), page));
}

QObject* SettingsScreens::perApp(QObject* page) {
  return cppOwned(new PerAppView(ServiceRegistry::instance().find<VpnSettings>(), {}, page));
}

void SettingsScreens::back() { UiHost::instance().pop(); }

}  // namespace vosk
