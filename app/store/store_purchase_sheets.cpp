#include "app/store/store_purchase_sheets.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/foundation/ui_host.h"
#include "app/store/renew_period_sheet.h"
#include "app/store/store_feedback.h"
#include "app/store/top_up_dialog.h"

namespace vosk {
namespace {

// Shows a sheet over a model it owns; the content only borrows the model while it is shown.
QCoro::Task<void> showOver(SheetModel* model, const char* url, const char* titleKey) {
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  QPointer<SheetModel> guard(model);
  const SheetOptions options{StoreFeedback::text(titleKey), true};
  QVariantMap properties;
  properties.insert(QStringLiteral("model"), QVariant::fromValue<QObject*>(model));
  co_await UiHost::instance().sheet(QString::fromLatin1(url), properties, options);
  // A flow started from the sheet keeps its own copies; the model may go with the sheet.
  if (guard) guard->deleteLater();
}

}  // namespace

QCoro::Task<void> StorePurchaseSheets::showRenew(Plan plan) {
  co_await showOver(new RenewPeriodSheet(std::move(plan)), RenewPeriodSheet::kUrl, "home.sub.renew");
}

QCoro::Task<void> StorePurchaseSheets::showResetPack(Plan plan, qint64 daysLeft) {
  co_await showOver(new ResetPackSheet(repository_, std::move(plan), daysLeft), ResetPackSheet::kUrl,
                    "home.sub.depleted.resetPack.title");
}

QCoro::Task<void> StorePurchaseSheets::showTopUp() { co_await WalletTopUp::open(repository_); }

}  // namespace vosk
