#pragma once
#include <QString>

namespace vosk {

// Paths as the core sees them. The core runs on Windows, so the builder joins and tests paths the
// Windows way ("<base>\<name>"); existence goes through the one seam below, which on other
// platforms reads backslashes as separators so that the same code runs and is tested here.
class CorePaths {
 public:
  // "<base>\<name>".
  static QString join(const QString& base, const QString& name);
  // Begins with "/" or "\", or is a drive path ("C:\..." / "C:/...").
  static bool isAbsolute(const QString& path);
  static bool exists(const QString& corePath);
  // A file name that names no other folder: not empty, no "/", "\" or ":", no "..", not ".".
  // Rule-set tags and paths from the service must be such names: whatever they say, the core
  // only reads files inside its rule-set folder.
  static bool isPlainName(const QString& name);
};

}  // namespace vosk
