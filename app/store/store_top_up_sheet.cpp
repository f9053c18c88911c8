/*
 * Shows the store's consumable products as rows and turns a choice into a purchase. buy() starts
 * the purchase without waiting for it; the result comes back through the store's signals, where
 * stateChanged makes QML read the rows again and purchaseEvent selects the message. For a
 * checkout, the controller's balance signal also refreshes the rows and closes the sheet once the
 * order is covered. The purchase and closing steps do nothing while the sheet is not shown.
 */
#include "app/store/store_top_up_sheet.h"

#include "app/foundation/detached_task.h"
#include "app/store/checkout_controller.h"
#include "app/store/checkout_screen.h"
#include "app/store/purchase_success_dialog.h"
#include "app/store/store_feedback.h"
#include "app/store/store_purchases.h"

namespace vosk {

// Without a store the sheet still works but stays empty: nothing is connected, products() returns
// no rows and buy() returns at once.
StoreTopUpSheet::StoreTopUpSheet(StorePurchases* store, QObject* parent) : SheetModel(parent), store_(store) {
  if (!store_) return;
  connect(store_, &StorePurchases::stateChanged, this, &StoreTopUpSheet::productsChanged);
  connect(store_, &StorePurchases::purchaseEvent, this, &StoreTopUpSheet::onPurchaseEvent);
}

// The delegated constructor has already connected the store's signals, so only the checkout's part
// is added here.
StoreTopUpSheet::StoreTopUpSheet(StorePurchases* store, CheckoutController* checkout, qint64 total, QObject* parent)
    : StoreTopUpSheet(store, parent) {
  checkout_ = checkout;
  total_ = total;
  forCheckout_ = true;
  if (checkout_) connect(checkout_, &CheckoutController::balanceChanged, this, &StoreTopUpSheet::onBalance);
}

// Gives 0 for the wallet's sheet and also after the checkout controller has been destroyed.
qint64 StoreTopUpSheet::balance() const { return checkout_ ? checkout_->balance() : 0; }

qint64 StoreTopUpSheet::shortfall() const { return CheckoutScreen::balanceView(total_, balance()).shortfall; }

bool StoreTopUpSheet::purchasing() const { return store_ && store_->busy(); }

// The busy state, current product and shortfall are read once before the loop, so all rows
// describe the same moment. With a shortfall of 750 cents, a known product of 500 is not
// highlighted while one of 1000 is, and one of exactly 750 is too.
QVariantList StoreTopUpSheet::products() const {
  QVariantList rows;
  if (!store_) return rows;
  const bool busy = store_->busy();
  const QString buying = store_->currentProduct();
  const qint64 lacking = shortfall();
  for (const StoreProductMeta& meta : store_->offeredConsumables()) {
    // The service decides which products are listed, the store whether they have a price. The
    // iterator may be read only when known is true.
    const auto found = store_->consumableProducts().constFind(meta.productId);
    const bool known = found != store_->consumableProducts().cend();
    const bool mine = busy && buying == meta.productId;
    rows.append(QVariantMap{
        {QStringLiteral("productId"), meta.productId},
        {QStringLiteral("amount"), meta.amount},
        {QStringLiteral("price"), known ? found->priceText : QString()},
        {QStringLiteral("known"), known},
        {QStringLiteral("highlighted"), forCheckout_ && known && meta.amount >= lacking},
        {QStringLiteral("buying"), mine},
        // A product the store does not sell here cannot be bought, and one purchase runs at a time.
        {QStringLiteral("enabled"), known && !busy},
    });
  }
  return rows;
}

void StoreTopUpSheet::buy(const QString& productId) {
  // The check is repeated here although the rows already carry "enabled", because a tap can come
  // from a row drawn before the state changed.
  if (!store_ || store_->busy() || !shown()) return;
  // The outcome arrives as a purchase event.
  detachTask([](QPointer<StorePurchases> store, QString id) -> QCoro::Task<void> {
    // The store and id are parameters, not captures: a coroutine keeps copies of its parameters,
    // while the captures of this temporary lambda would be gone after the first suspension.
    if (store) co_await store->buyConsumable(std::move(id));
  }(store_, productId),
             QStringLiteral("store top-up"));
}

int StoreTopUpSheet::columns(double width) { return StorePurchases::topUpColumns(width); }

void StoreTopUpSheet::onPurchaseEvent(const QString& productId, PurchaseResult result) {
  if (!shown() || !store_) return;
  // The signal also reports purchases of other products, such as subscriptions, which are skipped
  // here. An event without a product id cannot be told apart and is let through.
  if (!productId.isEmpty() && !store_->consumableMeta().contains(productId)) return;
  switch (result) {
    case PurchaseResult::success:
      if (forCheckout_) {
        StoreFeedback::success("orderCheckout.balance.topUpDone");
      } else {
        PurchaseSuccessDialog::Content content;
        content.title = StoreFeedback::text("purchase.success.topup.title");
        content.body = StoreFeedback::text("purchase.success.topup.body");
        // Detached so that the signal handler returns at once instead of waiting for the dialog.
        detachTask([](PurchaseSuccessDialog::Content c) -> QCoro::Task<void> { co_await PurchaseSuccessDialog::show(std::move(c)); }(
                       std::move(content)),
                   QStringLiteral("top-up success dialog"));
      }
      break;
    case PurchaseResult::deferred:
      StoreFeedback::info("purchase.deferred");
      break;
    case PurchaseResult::error:
      // The event carries only the result, so the reason is read from the store's last error code.
      StoreFeedback::warning(StorePurchases::messageFor(store_->lastErrorCode()));
      break;
    case PurchaseResult::canceled:
      break;
  }
}

// Any balance change counts, not just one from a purchase made here. With a total of 3000, a
// balance of 2999 keeps the sheet open and 3000 closes it.
void StoreTopUpSheet::onBalance() {
  emit productsChanged();
  if (shown() && checkout_ && checkout_->balance() >= total_) closeSheet();
}


QCoro::Task<void> StoreTopUpSheet::openForWallet(StorePurchases* store) {
  co_await SheetModel::show(new StoreTopUpSheet(store), kWalletUrl, "profile.topup.title");
}

QCoro::Task<void> StoreTopUpSheet::openForCheckout(StorePurchases* store, CheckoutController* checkout, qint64 total) {
  co_await SheetModel::show(new StoreTopUpSheet(store, checkout, total), kCheckoutUrl, "orderCheckout.balance.topUp");
}

}  // namespace vosk
