#pragma once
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
  // The same once per process on a warm-up thread (WarmUpThread), started as the first frame is
  // out, while the binding makes its services. Qt's font matching, fallback lists and font files
  // are shared by every thread (each thread opens its own faces), so the step text that comes
  // next, while the boot's race waits for its replies on the UI thread, finds most of that work
  // done.
  static void warmUpBootText(const QString& locale);
};

}  // namespace vosk
