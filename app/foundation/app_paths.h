#pragma once
#include <QString>

namespace vosk {

// The one place that knows where the application keeps its files. Tests and the benchmark
// point it at temporary folders; everything else asks here instead of QStandardPaths.
class AppPaths {
 public:
  // The per-user application data folder (%APPDATA%\<org>\<app> on Windows,
  // ~/.local/share/VoskVPN/VoskVPN here). Empty when the platform cannot name one.
  // VOSK_APP_DATA_DIR overrides it for the run command and the benchmark.
  static QString supportDir();
  // The user's Documents folder (where older builds kept the key-value file).
  static QString documentsDir();

  static void setSupportDirOverride(const QString& path);    // empty restores the default
  static void setDocumentsDirOverride(const QString& path);
};

}  // namespace vosk
