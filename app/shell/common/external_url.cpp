/*
 * Vets a link's form before handing it on, either to a replaceable launcher function or to the
 * desktop's URL handler. Opening runs the check itself, so callers need not do it first.
 */
#include "app/shell/common/external_url.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/foundation/app_logger.h"

namespace vosk {
namespace {

// The function-local static is built on first use and holds an empty function until one is set.
ExternalUrl::Launcher& launcher() {
  static ExternalUrl::Launcher fn;
  return fn;
}

}  // namespace

bool ExternalUrl::isOpenable(const QString& url) {
  const QString text = url.trimmed();
  // A UNC path ("\\host\share") parses as a relative URL; refuse it before Qt guesses.
  if (text.startsWith(QLatin1String("\\\\")) || text.startsWith(QLatin1String("//"))) return false;
  const QUrl parsed(text, QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  const QString scheme = parsed.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  return !parsed.host().isEmpty();
}

bool ExternalUrl::open(const QString& url) {
  if (!isOpenable(url)) {
    // Only the scheme reaches the log, so the refused link's path and query stay out of it.
    const QString scheme = QUrl(url.trimmed()).scheme();
    AppLogger::warn(QStringLiteral("link refused: only http and https open (scheme \"") + scheme + QStringLiteral("\")"));
    return false;
  }
  const QString text = url.trimmed();
  // A set launcher alone decides the result.
  if (launcher()) return launcher()(text);
  const bool ok = QDesktopServices::openUrl(QUrl(text, QUrl::StrictMode));
  if (!ok) AppLogger::warn(QStringLiteral("link could not be opened"));
  return ok;
}

void ExternalUrl::setLauncher(Launcher fn) { launcher() = std::move(fn); }

}  // namespace vosk
