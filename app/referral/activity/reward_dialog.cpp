/*
 * Builds the reward dialog on the shared confirm dialog, handing the texts and rows to its QML
 * body as named properties.
 */
#include "app/referral/activity/reward_dialog.h"

#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

namespace vosk {

// Arguments are taken by value so that the coroutine frame owns them. The confirm result is
// dropped, since closing the dialog in whatever way means the same here.
QCoro::Task<void> ActivityRewardDialog::show(QString emptyText, QList<RewardDialogItem> items, QString subtitle, QString title) {
  if (!UiHost::instance().hasNavigator()) co_return;
  ConfirmOptions options;
  options.confirmLabel = TextLookup::text(QStringLiteral("common.ok"));
  options.hideCancel = true;
  options.contentUrl = QString::fromLatin1(kBodyUrl);
  QVariantList rows;
  for (const RewardDialogItem& item : items) rows << item.toMap();
  options.contentProperties.insert(QStringLiteral("title"), title);
  options.contentProperties.insert(QStringLiteral("subtitle"), subtitle);
  options.contentProperties.insert(QStringLiteral("items"), rows);
  options.contentProperties.insert(QStringLiteral("emptyText"), emptyText);
  co_await UiHost::instance().confirm(std::move(options));
}

}  // namespace vosk
