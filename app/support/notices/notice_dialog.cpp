/*
 * Shows one notice in a modal sheet and builds the property map that the sheet, the notice list
 * and the unread popup share. The body goes into that map as it stands, not yet rendered.
 */
#include "app/support/notices/notice_dialog.h"

#include "app/foundation/format.h"
#include "app/foundation/ui_host.h"

namespace vosk {

QVariantMap NoticeDialog::fields(const Notice& notice) {
  return {{QStringLiteral("noticeId"), notice.id},
          {QStringLiteral("title"), notice.title},
          {QStringLiteral("date"), notice.createdAt >= 1 ? Format::date(notice.createdAt) : QString()},
          {QStringLiteral("content"), notice.content}};
}

QCoro::Task<void> NoticeDialog::show(Notice notice) {
  UiHost& ui = UiHost::instance();
  // Without a navigator the task completes at once, so an awaiting caller goes on just as if the
  // dialog had been closed.
  if (!ui.hasNavigator()) co_return;
  SheetOptions options;
  options.dialog = true;
  options.maxWidth = kMaxWidth;
  options.barrierDismisses = true;
  const QVariantMap properties = fields(notice);
  QCoro::Task<QVariant> dialog = ui.sheet(QString::fromLatin1(kUrl), properties, std::move(options));
  co_await std::move(dialog);
}

}  // namespace vosk
