/*
 * Picks each folder by precedence: an override set in the process, then for the support folder the
 * environment variable, then Qt's standard location. Nothing is cached or created here, so a new
 * override applies from the next call.
 */
#include "app/foundation/app_paths.h"

#include <QStandardPaths>

namespace vosk {
namespace {
// Returned by reference so that the setter below can assign to it.
QString& supportOverride() {
  static QString value;
  return value;
}
QString& documentsOverride() {
  static QString value;
  return value;
}
}  // namespace

QString AppPaths::supportDir() {
  if (!supportOverride().isEmpty()) return supportOverride();
  const QString env = qEnvironmentVariable("VOSK_APP_DATA_DIR");
  if (!env.isEmpty()) return env;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppPaths::documentsDir() {
  if (!documentsOverride().isEmpty()) return documentsOverride();
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void AppPaths::setSupportDirOverride(const QString& path) { supportOverride() = path; }
void AppPaths::setDocumentsDirOverride(const QString& path) { documentsOverride() = path; }

}  // namespace vosk
