#pragma once
#include "app/foundation/warm_up_thread.h"
#include <QString>

class QObject;
class QQmlEngine;

namespace vosk {

class AppTheme;

// The shell's QML module "Vosk.Shell 1.0": painted items, guards, controllers and the shared
// components of qrc:/shell/qml/components, plus the singletons Theme, AppPalette, AppToast,
// AppDialogs, Icons, CountryFlag and LatencyStyle. Texts come from the `Tr` singleton of module
// "Vosk" (AppTranslations), registered here too: bind as `text: Tr.revision, Tr.tr("key")`.
class ShellQml {
 public:
  static constexpr const char* kUri = "Vosk.Shell";
  // The shell's own component files import this instead of their own module (a QML file that
  // imports the module it belongs to is a cyclic dependency); screens import kUri only.
  static constexpr const char* kCoreUri = "Vosk.Shell.Core";  // C++ types, singletons, Icons

  // Registers every type once per process; safe to call again.
  static void registerTypes();
  // Binds an engine to its theme. Call before loading QML that imports the module.
  static void setup(QQmlEngine* engine, AppTheme* theme);
  // The bundled icon font; returns its family name ("Vosk App Icons", a name no
  // installed font has).
  static QString loadFonts();
  // Lays out the boot screen's first step text of a locale in the application's font on the
  // calling thread; returns its width.
  static qreal layOutBootText(const QString& locale);
  // The same once per process on a warm-up thread (WarmUpThread), started at launch as soon as
  // the locale is known (at the latest with the first frame). Qt's font matching, fallback lists
  // and font files are shared by every thread (each thread opens its own faces), so the step
  // text finds most of that work done. Started after the first frame, the same work took the
  // second core from the provider's replies and the network thread while the boot's first
  // requests were out; at launch it runs beside the first frame's own work at idle priority.
  // Called again with the first frame: a launch warm-up still running gets the normal priority.
  static void warmUpBootText(const QString& locale, WarmUpThread::When when);
};

}  // namespace vosk
