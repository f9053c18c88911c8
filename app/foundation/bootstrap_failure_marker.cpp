/*
 * Records on disk that a start failed, as an exception type name plus a flag for a later data
 * reset, so that a following start can read it. An exception is first reduced to a short type name
 * and then written; marking a reset reads that name back and rewrites it with the flag set.
 * Writing goes to the one path picked at that moment, while reading and clearing go through both
 * possible folders. File errors are swallowed or logged, so a caller is not told when a marker
 * could not be written.
 */
#include "app/foundation/bootstrap_failure_marker.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace vosk {
namespace {

// Creates the folder when it is missing; an empty result sends file() to the temporary folder.
QString usableSupportDir() {
  const QString dir = AppPaths::supportDir();
  if (dir.isEmpty() || !QDir().mkpath(dir)) return {};
  return dir;
}

QString tempMarkerPath() {
  const QString temp = QDir::tempPath();
  return temp.isEmpty() ? QString() : QDir(temp).filePath(BootstrapFailureMarker::fileName());
}

// The marker may sit in either folder: the support folder can come back after a start that had
// to use the temporary folder.
QStringList candidatePaths() {
  QStringList out;
  // Taken without mkpath, unlike in usableSupportDir(): looking for a marker needs no folder to be
  // created.
  const QString support = AppPaths::supportDir();
  if (!support.isEmpty()) out << QDir(support).filePath(BootstrapFailureMarker::fileName());
  const QString temp = tempMarkerPath();
  // Both folders can resolve to the same path, which must not be listed twice.
  if (!temp.isEmpty() && !out.contains(temp)) out << temp;
  return out;
}

QString demangle(const char* name) {
#if defined(__GNUC__) || defined(__clang__)
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status == 0 && out) {
    QString text = QString::fromLatin1(out);
    std::free(out);
    return text;
  }
  std::free(out);
#endif
  // Reached when the ABI call fails or does not exist; the prefixes are those MSVC puts in front,
  // so "class vosk::Foo" becomes "vosk::Foo".
  QString text = QString::fromLatin1(name);
  for (const char* prefix : {"class ", "struct "})
    if (text.startsWith(QLatin1String(prefix))) text = text.mid(static_cast<int>(qstrlen(prefix)));
  return text;
}

QString withoutNamespaces(const QString& qualified) {
  // Template arguments may hold "::" too; cut only at the top level.
  int depth = 0;
  // Start of the last top-level name: in "vosk::Foo<std::string>" the first "::" sets cut to 6,
  // the one inside the brackets is skipped at depth 1, and "Foo<std::string>" remains.
  int cut = 0;
  for (int i = 0; i + 1 < qualified.size(); ++i) {
    const QChar c = qualified.at(i);
    if (c == QLatin1Char('<')) ++depth;
    else if (c == QLatin1Char('>')) --depth;
    else if (depth == 0 && c == QLatin1Char(':') && qualified.at(i + 1) == QLatin1Char(':')) cut = i + 2;
  }
  return qualified.mid(cut);
}

}  // namespace

QString BootstrapFailureMarker::fileName() { return QStringLiteral("bootstrap_failure.txt"); }

QString BootstrapFailureMarker::file() {
  const QString support = usableSupportDir();
  if (!support.isEmpty()) return QDir(support).filePath(fileName());
  return tempMarkerPath();
}

QString BootstrapFailureMarker::errorTypeName(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // typeid on the reference gives the dynamic type, so a derived exception is named as itself
    // and not as std::exception.
    const QString name = withoutNamespaces(demangle(typeid(e).name()));
    return name.isEmpty() ? QStringLiteral("unknown") : name;
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

void BootstrapFailureMarker::write(const std::exception_ptr& error) { writeType(errorTypeName(error)); }

void BootstrapFailureMarker::writeType(const QString& errorType) {
  try {
    const QString path = file();
    if (path.isEmpty()) return;
    QString type = errorType;
    // The second line holds the reset flag, so a line break in the name would push it down: "a\nb"
    // is stored as "a b", then "0".
    type.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (type.trimmed().isEmpty()) type = QStringLiteral("unknown");
    // QSaveFile replaces the target only in commit(), so a failed write leaves an earlier marker
    // whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write((type + QStringLiteral("\n0")).toUtf8());
    out.commit();
  } catch (...) {
  }
}

std::optional<BootstrapFailure> BootstrapFailureMarker::read() {
  try {
    for (const QString& path : candidatePaths()) {
      if (!QFileInfo::exists(path)) continue;
      QFile in(path);
      if (!in.open(QIODevice::ReadOnly)) {
        AppLogger::warn(QStringLiteral("bootstrap marker unreadable: %1").arg(path), in.errorString());
        continue;
      }
      const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
      if (in.error() != QFileDevice::NoError) {
        AppLogger::warn(QStringLiteral("bootstrap marker unreadable: %1").arg(path), in.errorString());
        continue;
      }
      if (lines.isEmpty() || lines.first().isEmpty()) return std::nullopt;
      // A file with just one line counts as not reset; "Foo\n1" gives type "Foo" with resetDone
      // true.
      return BootstrapFailure{lines.first(), lines.size() >= 2 && lines.at(1).trimmed() == QLatin1String("1")};
    }
  } catch (...) {
  }
  return std::nullopt;
}

void BootstrapFailureMarker::markReset() {
  try {
    // Must come before the file is rewritten, or the error type would be lost; without a readable
    // marker a new one is made with "unknown".
    const auto current = read();
    const QString type = current ? current->errorType : QStringLiteral("unknown");
    const QString path = file();
    if (path.isEmpty()) return;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write((type + QStringLiteral("\n1")).toUtf8());
    out.commit();
  } catch (...) {
  }
}

void BootstrapFailureMarker::clear() {
  try {
    for (const QString& path : candidatePaths())
      if (QFileInfo::exists(path)) QFile::remove(path);
  } catch (...) {
  }
}

}  // namespace vosk
