#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace vosk {

// What an app store says about one of its products.
struct StoreProductDetails {
  QString id;
  QString priceText;  // localized, as the store shows it
  double rawPrice = 0;
};

enum class PurchaseStatus { pending, purchased, restored, error, canceled };

// One purchase update from the store.
struct PurchaseRecord {
  QString productId;
  QString purchaseId;        // the store's transaction id; may be empty
  QString verificationData;  // what the service verifies (signed transaction or purchase token)
  PurchaseStatus status = PurchaseStatus::purchased;
  // The record still has to be finished with the store (also decides whether a restored
  // record is handled outside a restore, and whether a restore sends it in the batch).
  bool needsCompletion = true;
};

// A purchase the store refused to start; `code` is the store's error code.
class PurchaseKitError : public std::runtime_error {
 public:
  explicit PurchaseKitError(QString code) : std::runtime_error(code.toStdString()), code_(std::move(code)) {}
  const QString& code() const { return code_; }
  static constexpr const char* kDuplicateProduct = "storekit_duplicate_product_object";

 private:
  QString code_;
};

// The platform's in-app purchase service, as the store purchases use it. Only the app-store
// distributions have one; the desktop build registers none.
class PurchaseKit {
 public:
  enum class Platform { apple, google };
  using Updates = std::function<void(const QList<PurchaseRecord>&)>;
  using StreamError = std::function<void(const QString&)>;

  virtual ~PurchaseKit() = default;
  virtual Platform platform() const = 0;
  // The store layer can be used on this system at all.
  virtual bool usable() const = 0;
  virtual QCoro::Task<bool> isAvailable() = 0;
  // Purchase updates arrive here (lists, in the store's order) until the kit goes.
  virtual void listen(Updates onUpdates, StreamError onError) = 0;
  struct Query {
    QList<StoreProductDetails> found;
    QStringList notFound;
  };
  virtual QCoro::Task<Query> queryProducts(QStringList ids) = 0;
  // Starts a purchase; the outcome arrives as updates. Throws PurchaseKitError.
  virtual QCoro::Task<void> buy(StoreProductDetails product, bool consumable, QString accountToken) = 0;
  virtual QCoro::Task<void> complete(PurchaseRecord record) = 0;
  // Asks the store to deliver earlier (and unfinished) purchases again as updates.
  virtual QCoro::Task<void> restore() = 0;
};

}  // namespace vosk
