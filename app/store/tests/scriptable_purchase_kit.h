#pragma once
// A purchase kit the test scripts: the products the store knows, what a purchase start does
// (nothing, a store error, or updates delivered at once), and records of every call.
#include <QHash>

#include "app/store/purchase_kit.h"

namespace vosk::test {

class ScriptablePurchaseKit final : public PurchaseKit {
 public:
  Platform platformValue = Platform::apple;
  bool usableValue = true;
  bool availableValue = true;
  QHash<QString, StoreProductDetails> products;  // what the store knows
  std::optional<QString> buyError;                // a store error code for the next start
  // Delivered as soon as a purchase starts (as a store whose sheet answers at once).
  QList<PurchaseRecord> onBuy;
  QList<PurchaseRecord> onRestore;
  bool failRestore = false;

  QStringList bought;    // product ids
  QStringList tokens;    // account tokens given with each start
  QList<PurchaseRecord> completed;
  int restores = 0;

  void add(const QString& id, const QString& price, double raw = 0) { products.insert(id, {id, price, raw}); }
  // As the store's purchase stream delivers them.
  void deliver(const QList<PurchaseRecord>& updates) {
    if (updates_) updates_(updates);
  }
  void streamError(const QString& error) {
    if (errors_) errors_(error);
  }

  Platform platform() const override { return platformValue; }
  bool usable() const override { return usableValue; }
  QCoro::Task<bool> isAvailable() override { co_return availableValue; }
  void listen(Updates onUpdates, StreamError onError) override {
    updates_ = std::move(onUpdates);
    errors_ = std::move(onError);
  }
  QCoro::Task<Query> queryProducts(QStringList ids) override {
    Query q;
    for (const QString& id : ids) {
      if (products.contains(id))
        q.found << products[id];
      else
        q.notFound << id;
    }
    co_return q;
  }
  QCoro::Task<void> buy(StoreProductDetails product, bool, QString accountToken) override {
    bought << product.id;
    tokens << accountToken;
    if (const auto code = std::exchange(buyError, std::nullopt)) throw PurchaseKitError(*code);
    if (!onBuy.isEmpty()) deliver(std::exchange(onBuy, {}));
    co_return;
  }
  QCoro::Task<void> complete(PurchaseRecord record) override {
    completed << record;
    co_return;
  }
  QCoro::Task<void> restore() override {
    ++restores;
    if (failRestore) throw PurchaseKitError(QStringLiteral("restore_failed"));
    if (!onRestore.isEmpty()) deliver(std::exchange(onRestore, {}));
    co_return;
  }

 private:
  Updates updates_;
  StreamError errors_;
};

inline PurchaseRecord record(const QString& product, PurchaseStatus status, const QString& txn = "t1",
                             const QString& proof = "ok", bool needsCompletion = true) {
  return {product, txn, proof, status, needsCompletion};
}

}  // namespace vosk::test
