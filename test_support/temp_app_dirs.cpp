/*
 * Makes two folders in a temporary directory and points the process-wide AppPaths overrides at
 * them, so fixtures alive at the same time would replace each other's paths.
 */
#include "test_support/temp_app_dirs.h"

#include "app/foundation/app_paths.h"

#include <QDir>

namespace vosk::test {

TempAppDirs::TempAppDirs() {
  QDir(dir_.path()).mkpath(QStringLiteral("support"));
  QDir(dir_.path()).mkpath(QStringLiteral("documents"));
  AppPaths::setSupportDirOverride(support());
  AppPaths::setDocumentsDirOverride(documents());
}

// Runs before dir_ is destroyed, so AppPaths stops naming the folders before they are deleted.
TempAppDirs::~TempAppDirs() {
  AppPaths::setSupportDirOverride(QString());
  AppPaths::setDocumentsDirOverride(QString());
}

QString TempAppDirs::support() const { return dir_.path() + QStringLiteral("/support"); }
QString TempAppDirs::documents() const { return dir_.path() + QStringLiteral("/documents"); }
QString TempAppDirs::file(const QString& name) const { return QDir(support()).filePath(name); }

}  // namespace vosk::test
