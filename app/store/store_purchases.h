#pragma once
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <optional>

#include "app/service/transport/json_text.h"
#include "app/store/purchase_kit.h"
#include "app/store/store_purchase_port.h"

namespace vosk {

class ApiClient;
class PlanCatalog;

enum class PurchaseResult { success, canceled, deferred, error };

// The service's side of a store product (`store/products`).
struct StoreProductMeta {
  QString productId;
  std::optional<qint64> planId;      // subscriptions
  QString period;                    // subscriptions: a price key
  std::optional<qint64> groupLevel;  // subscriptions
  qint64 amount = 0;                 // consumables: the balance credit in cents
  bool amountIsInteger = false;
};

// The requests under /api/v1/app/store/.
class StoreApi {
 public:
  static constexpr const char* kProductsPath = "/api/v1/app/store/products";
  static constexpr const char* kVerifyPath = "/api/v1/app/store/verify";
  static constexpr const char* kRestorePath = "/api/v1/app/store/restore";
  explicit StoreApi(ApiClient* client) : client_(client) {}
  virtual ~StoreApi() = default;
  // {consumables, subscriptions}: a missing part is empty; a `data` that is not an object, a
  // part that is not a list or an entry that is not an object fails.
  virtual QCoro::Task<Json> products(QString platform);
  virtual QCoro::Task<void> verify(QString platform, PurchaseRecord record);
  // How many the service credited (`data.restored`; 0 when it is not an integer).
  virtual QCoro::Task<qint64> restore(QString platform, QList<PurchaseRecord> records);

 private:
  ApiClient* client_;
};

// In-app purchases of the app-store distributions: the store's catalogue mapped to the
// service's plans and periods, purchases verified with the service before they are finished,
// restores, and the outcome of each purchase as a purchaseEvent. The desktop build never
// creates one: its purchase channel is always direct.
class StorePurchases : public QObject, public StorePurchasePort {
  Q_OBJECT
  Q_PROPERTY(bool available READ available NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(bool restoring READ restoring NOTIFY stateChanged)
  Q_PROPERTY(QString currentProduct READ currentProduct NOTIFY stateChanged)

 public:
  static constexpr int kUpdateWaitTries = 20;
  static constexpr qint64 kUpdateWaitStepMs = 100;
  static constexpr qint64 kDuplicateWatchMs = 15'000;
  static constexpr qint64 kRestoreCollectMs = 2'000;
  static constexpr int kRestoreBatch = 20;

  struct Hooks {
    // Refreshes the account (forced); throws on failure.
    std::function<QCoro::Task<void>()> refreshUser;
    // The account's `uuid`, when known.
    std::function<std::optional<QString>()> accountToken;
    std::function<bool()> isStoreChannel;
    std::function<void(bool)> setSellsNothing;
    PlanCatalog* plans = nullptr;  // for change classification
  };

  StorePurchases(PurchaseKit* kit, StoreApi* api, Hooks hooks, QObject* parent = nullptr);

  bool available() const { return available_; }
  bool busy() const { return busy_; }
  bool restoring() const { return restoring_; }
  QString currentProduct() const { return currentProduct_.value_or(QString()); }
  std::optional<QString> lastErrorCode() const { return lastErrorCode_; }
  bool refreshStale() const { return refreshStale_; }
  bool catalogLoaded() const { return catalogLoaded_; }
  const QHash<QString, StoreProductDetails>& consumableProducts() const { return consumables_; }
  const QHash<QString, StoreProductDetails>& subscriptionProducts() const { return subscriptions_; }
  const QHash<QString, StoreProductMeta>& consumableMeta() const { return consumableMeta_; }
  QString platformName() const;

  QCoro::Task<void> setUp();
  QCoro::Task<void> loadCatalog();
  // Updates as the store delivers them (also what the kit's listener calls).
  void route(const QList<PurchaseRecord>& updates);
  QCoro::Task<void> onPurchaseUpdate(PurchaseRecord record);
  QCoro::Task<bool> buy(QString productId, std::optional<bool> change);
  QCoro::Task<bool> buyConsumable(QString productId);
  QCoro::Task<int> restore();
  void setStoreSubscription(std::optional<StoreSubscriptionInfo> subscription);
  // Sign-out: everything of the account and the catalogue goes.
  void resetSession();

  // StorePurchasePort.
  bool hasSubscription() const override;
  bool isAutoRenewing() const override;
  void openManageSubscriptions() override;
  std::optional<StoreSubscriptionInfo> storeSubscription() const override { return storeSubscription_; }
  std::optional<QString> productFor(qint64 planId, const QString& priceKey) const override;
  std::optional<bool> classifyChange(const Plan& plan, const QString& priceKey, const QString& productId) const override;
  QCoro::Task<void> buyWithResult(std::optional<bool> change, QString productId) override;

  // Whole days until a Unix time (rounded up); 0 for none or the past.
  static qint64 daysUntil(std::optional<qint64> unixSeconds, qint64 nowMs);
  // The message key of a store error code.
  static const char* messageFor(const std::optional<QString>& errorCode);
  static std::optional<QString> errorCodeOf(std::exception_ptr error);
  // The consumables a checkout's top-up offers: integer amounts above 0, smallest first.
  QList<StoreProductMeta> offeredConsumables() const;
  // Columns of the top-up grid for a width: one per 160 px, 2 to 4.
  static int topUpColumns(double width);

 signals:
  void stateChanged();
  void purchaseEvent(const QString& productId, vosk::PurchaseResult result);

 private:
  void emitEvent(PurchaseResult result, const std::optional<QString>& productId);
  void clearBusy();
  QCoro::Task<void> verify(PurchaseRecord record);
  QCoro::Task<void> complete(PurchaseRecord record);
  QCoro::Task<bool> refreshAfterPurchase(QString productId);
  QCoro::Task<std::optional<QString>> appAccountToken();
  QCoro::Task<bool> startPurchase(QString productId, bool consumable);
  QCoro::Task<void> waitForUpdate();
  QCoro::Task<void> watchDuplicate(QString productId);

  PurchaseKit* kit_;
  StoreApi* api_;
  Hooks hooks_;
  bool available_ = false;
  bool busy_ = false;
  bool restoring_ = false;
  std::optional<QString> currentProduct_;
  bool updateSeen_ = false;
  bool catalogLoaded_ = false;
  QList<PurchaseRecord> pending_;
  QHash<QString, StoreProductDetails> consumables_;
  QHash<QString, StoreProductDetails> subscriptions_;
  QHash<QString, StoreProductMeta> consumableMeta_;
  QHash<QString, StoreProductMeta> subscriptionMeta_;
  QList<QString> subscriptionOrder_;  // metadata ids in list order, for the first match
  std::optional<StoreSubscriptionInfo> storeSubscription_;
  std::optional<QString> lastErrorCode_;
  bool refreshStale_ = false;
  std::optional<QList<PurchaseRecord>> restoreCollection_;
};

}  // namespace vosk

Q_DECLARE_METATYPE(vosk::PurchaseResult)
