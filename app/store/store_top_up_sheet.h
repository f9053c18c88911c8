#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantList>

#include "app/store/sheet_model.h"

namespace vosk {

class CheckoutController;
class StorePurchases;
enum class PurchaseResult;

// The balance top-up of the builds that sell through an app store: the store's consumable
// products as tiles, bought through the store purchases and followed only through their
// purchase events and the product being bought. Two sheets use it: the wallet's (from the
// profile) and the checkout's, which also shows what the order still lacks, marks the products
// that cover it and closes itself once the balance reaches the order's total.
class StoreTopUpSheet : public SheetModel {
  Q_OBJECT
  Q_PROPERTY(bool forCheckout READ forCheckout CONSTANT)
  // [{productId, amount (cents), price (the store's text; "" when it has none), known,
  //   highlighted, buying, enabled}], smallest amount first.
  Q_PROPERTY(QVariantList products READ products NOTIFY productsChanged)
  Q_PROPERTY(bool purchasing READ purchasing NOTIFY productsChanged)
  Q_PROPERTY(qint64 total READ total CONSTANT)
  Q_PROPERTY(qint64 balance READ balance NOTIFY productsChanged)
  Q_PROPERTY(qint64 shortfall READ shortfall NOTIFY productsChanged)

 public:
  static constexpr const char* kWalletUrl = "qrc:/store/qml/StoreTopUpSheet.qml";
  static constexpr const char* kCheckoutUrl = "qrc:/store/qml/CheckoutTopUpSheet.qml";

  // The wallet's sheet.
  explicit StoreTopUpSheet(StorePurchases* store, QObject* parent = nullptr);
  // The checkout's sheet for an order's total, over its controller's balance.
  StoreTopUpSheet(StorePurchases* store, CheckoutController* checkout, qint64 total, QObject* parent = nullptr);

  bool forCheckout() const { return forCheckout_; }
  QVariantList products() const;
  bool purchasing() const;
  qint64 total() const { return total_; }
  qint64 balance() const;
  qint64 shortfall() const;

  Q_INVOKABLE void buy(const QString& productId);
  Q_INVOKABLE static int columns(double width);

  // The two sheets in the shared bottom sheet; each completes when its sheet closes.
  static QCoro::Task<void> openForWallet(StorePurchases* store);
  static QCoro::Task<void> openForCheckout(StorePurchases* store, CheckoutController* checkout, qint64 total);

 signals:
  void productsChanged();

 private:
  void onPurchaseEvent(const QString& productId, PurchaseResult result);
  void onBalance();

  QPointer<StorePurchases> store_;
  QPointer<CheckoutController> checkout_;
  qint64 total_ = 0;
  bool forCheckout_ = false;
};

}  // namespace vosk
