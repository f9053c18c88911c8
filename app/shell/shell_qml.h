#pragma once
#include <QString>

class QObject;
class QQmlEngine;

namespace vosk {

class AppTheme;

// The shell's QML module "Vosk.Shell 1.0": painted items, guards, controllers and the shared
// components of qrc:/shell/qml/components, plus the singletons Theme, AppPalette, AppToast,
// AppDialogs, AppTranslations, Tr, Icons, CountryFlag and LatencyStyle.
class ShellQml {
 public:
  static constexpr const char* kUri = "Vosk.Shell";
  // The shell's own component files import these two instead of their own module (a QML file
  // that imports the module it belongs to is a cyclic dependency); screens import kUri only.
  static constexpr const char* kCoreUri = "Vosk.Shell.Core";  // C++ types, singletons, Icons
  static constexpr const char* kTextUri = "Vosk.Shell.Text";  // Tr

  // Registers every type once per process; safe to call again.
  static void registerTypes();
  // Binds an engine to its theme and its translation object (a QObject with `locale`,
  // `revision` and an invokable `tr(key, params)`). Call before loading QML that imports the module.
  static void setup(QQmlEngine* engine, AppTheme* theme, QObject* translations);
  // The bundled icon font; returns its family name ("Material Icons").
  static QString loadFonts();
};

}  // namespace vosk
