/*
 * Joins and tests Windows-style paths. The work is on the strings alone except in exists(), which
 * asks the file system and accepts files but not folders.
 */
#include "app/vpn/core_paths.h"

#include <QFileInfo>

namespace vosk {

QString CorePaths::join(const QString& base, const QString& name) { return base + QLatin1Char('\\') + name; }

bool CorePaths::isAbsolute(const QString& path) {
  if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))) return true;
  // The separator after the colon is required: "C:name" is relative to the drive's current folder.
  return path.size() >= 3 && path.at(1) == QLatin1Char(':') &&
         (path.at(2) == QLatin1Char('/') || path.at(2) == QLatin1Char('\\'));
}

bool CorePaths::exists(const QString& corePath) {
#ifdef Q_OS_WIN
  return QFileInfo(corePath).isFile();
#else
  QString native = corePath;
  native.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QFileInfo(native).isFile();
#endif
}

bool CorePaths::isPlainName(const QString& name) {
  // Two dots are refused anywhere in the name, so "a..b" fails as well.
  if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String(".."))) return false;
  for (QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20) return false;
  return true;
}

}  // namespace vosk
