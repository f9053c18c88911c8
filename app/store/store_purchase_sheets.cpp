/*
 * Builds a fresh model for each renewal or reset sheet and waits until the sheet closes;
 * SheetModel::show() takes the model over and frees it, so nothing here deletes one.
 */
#include "app/store/store_purchase_sheets.h"

#include "app/store/renew_period_sheet.h"
#include "app/store/top_up_dialog.h"

namespace vosk {

QCoro::Task<void> StorePurchaseSheets::showRenew(Plan plan) {
  co_await SheetModel::show(new RenewPeriodSheet(std::move(plan)), RenewPeriodSheet::kUrl, "home.sub.renew");
}

QCoro::Task<void> StorePurchaseSheets::showResetPack(Plan plan, qint64 daysLeft) {
  co_await SheetModel::show(new ResetPackSheet(repository_, std::move(plan), daysLeft), ResetPackSheet::kUrl,
                            "home.sub.depleted.resetPack.title");
}

QCoro::Task<void> StorePurchaseSheets::showTopUp() { co_await WalletTopUp::open(repository_); }

}  // namespace vosk
