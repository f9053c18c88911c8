/*
 * Handles a tap on a link in a notice body. onLinkTap() trims and strictly parses the address,
 * checks it with isOpenable(), awaits the user's confirmation and then calls the installed
 * launcher, or the desktop's handler when none is set. A blank or refused address ends the task
 * without a dialog.
 */
#include "app/support/notices/notice_links.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/service_log.h"

#include <QDesktopServices>
#include <stdexcept>

namespace vosk {
namespace {

NoticeLinks::Launcher& launcher() {
  static NoticeLinks::Launcher fn;
  return fn;
}

void systemLaunch(const QUrl& url) {
  if (!QDesktopServices::openUrl(url)) ServiceLog::debug(QStringLiteral("notice link not opened by the system"));
}

}  // namespace

void NoticeLinks::setLauncher(Launcher fn) { launcher() = std::move(fn); }

bool NoticeLinks::isOpenable(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  // A mailto address has its recipient in the path and no host, so it needs its own test;
  // "mailto:?subject=x" has an empty path and is refused.
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QCoro::Task<void> NoticeLinks::onLinkTap(QString address) {
  if (address.trimmed().isEmpty()) co_return;
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!isOpenable(url)) {
    ServiceLog::debug(QStringLiteral("notice link not offered: ") + url.scheme());
    co_return;
  }
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("profile.external_link.title"));
  // The whole address, so that the user sees where the link leads before leaving the app.
  options.body = TextLookup::text(QStringLiteral("profile.external_link.body")) + QStringLiteral("\n\n") +
                 url.toDisplayString();
  options.confirmLabel = TextLookup::text(QStringLiteral("profile.external_link.open"));
  options.cancelLabel = TextLookup::text(QStringLiteral("common.cancel"));
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  const bool go = co_await std::move(dialog);
  if (!go) co_return;
  // Only the launch is guarded: its failure is logged and ends here, while an exception from the
  // confirmation still reaches the awaiting caller.
  try {
    if (launcher())
      launcher()(url);
    else
      systemLaunch(url);
  } catch (...) {
    ServiceLog::warn(QStringLiteral("launch notice link fail: ") + AppLogger::describe(std::current_exception()));
  }
}

}  // namespace vosk
