/*
 * Carries store purchases from the catalogue to the finished transaction. loadCatalog() gets the
 * service's product list and asks the store for those ids; startPurchase() opens the purchase,
 * whose result arrives through route() and onPurchaseUpdate() and goes out as purchaseEvent. The
 * service verifies a purchase before it is completed with the store, so that an unverified one can
 * be delivered again. busy_ and currentProduct_ mark the purchase under way and are cleared
 * together. Coroutines check a guarded pointer after their waits, because the object can be
 * deleted meanwhile.
 */
#include "app/store/store_purchases.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <algorithm>

#include "app/foundation/app_logger.h"
#include "app/foundation/async_result.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/state_error.h"
#include "app/foundation/ui_host.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/api_exception.h"
#include "app/service/transport/transport_error.h"
#include "app/shell/home/plan_catalog.h"
#include "app/store/period_key.h"
#include "app/store/plan_prices.h"
#include "app/store/store_feedback.h"

namespace vosk {
namespace {

QString textOf(const Json& object, const char* key) {
  // A missing key and a value of another type both give a null string, so one odd field does not
  // fail the load.
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<qint64> intOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  // Only JSON integers count: 5 is taken, while 5.0 and "5" give none.
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

// The list of entries of one part of the catalogue: missing → empty; anything but a list of
// objects fails the load.
const Json& partOf(const Json& data, const char* key) {
  // Static because the function returns a reference, so the empty list must outlive the call. In
  // the other case the result points into data, which the caller has to keep alive.
  static const Json empty = Json::array();
  const auto it = data.find(key);
  if (it == data.end() || it->is_null()) return empty;
  if (!it->is_array()) throw StateError(QStringLiteral("Invalid response: store products ") + QLatin1String(key));
  for (const Json& entry : *it)
    if (!entry.is_object()) throw StateError(QStringLiteral("Invalid response: store product entry"));
  return *it;
}

// The lowest monthly price of a plan over its timed periods; none without one.
std::optional<double> lowestMonthly(const Plan& plan) {
  std::optional<double> lowest;
  for (const auto& [period, price] : PlanPrices::byPeriod(plan)) {
    const int months = PeriodOption::of(period).months;
    // Skips periods without a length in months, which would also divide by zero. A price of 3000
    // over 3 months counts as 1000.
    if (months < 1) continue;
    const double monthly = double(price) / months;
    if (!lowest || monthly < *lowest) lowest = monthly;
  }
  return lowest;
}

}  // namespace

// ---- requests -----------------------------------------------------------------------------

QCoro::Task<Json> StoreApi::products(QString platform) {
  Json body = Json::object();
  body["platform"] = platform.toStdString();
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kProductsPath), std::move(body));
  const Json* data = response.body.is_object() ? &response.body : nullptr;
  const auto it = data ? data->find("data") : Json::const_iterator();
  // A missing or null data field means an empty catalogue and is no error; only data of another
  // type throws. The test of the pointer comes first, as the iterator is meaningless without an
  // object body.
  if (!data || it == data->end() || it->is_null()) co_return Json::object();
  if (!it->is_object()) throw StateError(QString::fromLatin1("Invalid response: store products"));
  co_return *it;
}

QCoro::Task<void> StoreApi::verify(QString platform, PurchaseRecord record) {
  Json body = Json::object();
  body["platform"] = platform.toStdString();
  body["product_id"] = record.productId.toStdString();
  body["transaction_id"] = record.purchaseId.toStdString();
  // The proof of purchase travels under a different field name on each platform.
  body[platform == QLatin1String("google") ? "purchase_token" : "signed_transaction"] = record.verificationData.toStdString();
  co_await client_->post(QString::fromLatin1(kVerifyPath), std::move(body));
}

QCoro::Task<qint64> StoreApi::restore(QString platform, QList<PurchaseRecord> records) {
  Json list = Json::array();
  for (const PurchaseRecord& r : records)
    list.push_back({{"transaction_id", r.purchaseId.toStdString()}, {"signed_transaction", r.verificationData.toStdString()}});
  Json body = Json::object();
  body["platform"] = platform.toStdString();
  body["transactions"] = std::move(list);
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kRestorePath), std::move(body));
  const Json data = ApiResponse::dataMap(response.body);
  // The count is the service's own, and 0 when the field is missing or not an integer.
  co_return intOf(data, "restored").value_or(0);
}

// ---- rules --------------------------------------------------------------------------------

qint64 StorePurchases::daysUntil(std::optional<qint64> unixSeconds, qint64 nowMs) {
  if (!unixSeconds) return 0;
  const qint64 left = *unixSeconds - nowMs / 1000;
  // Rounds up to whole days: 1 second left gives 86400 / 86400 = 1, 86401 seconds give 172800 /
  // 86400 = 2, and a time already past gives 0.
  return left > 0 ? (left + 86399) / 86400 : 0;
}

const char* StorePurchases::messageFor(const std::optional<QString>& code) {
  // No code and an unknown code both end in the general failure text.
  if (!code) return "plans.store.purchaseFailed";
  if (*code == QLatin1String("STORE_SUB_BOUND_OTHER_ACCOUNT")) return "plans.store.boundOtherAccount";
  if (*code == QLatin1String("STORE_SUB_ALREADY_ACTIVE")) return "plans.store.alreadyActive";
  if (*code == QLatin1String("STORE_TXN_REJECTED")) return "plans.store.txnRejected";
  if (*code == QLatin1String("STORE_PARTNER_FORBIDDEN")) return "plans.store.partnerForbidden";
  if (*code == QLatin1String("STORE_PRODUCT_MISCONFIGURED")) return "plans.store.productMisconfigured";
  return "plans.store.purchaseFailed";
}

// Rethrows the exception to sort it by type: the code comes from an API exception, or from one
// that a transport error carries as its cause. Anything else has no code. The pointer must not be
// null, since rethrowing a null one is undefined.
std::optional<QString> StorePurchases::errorCodeOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.errorCode();
  } catch (const TransportError& e) {
    if (const ApiException* api = e.apiCause()) return api->errorCode();
  } catch (...) {
  }
  return std::nullopt;
}

// One column for each 160 of width, cut to a whole number and held between 2 and 4: 500 gives 3,
// 200 gives 1 and is raised to 2, 1000 gives 6 and is lowered to 4.
int StorePurchases::topUpColumns(double width) { return std::clamp(int(width / 160), 2, 4); }

QList<StoreProductMeta> StorePurchases::offeredConsumables() const {
  QList<StoreProductMeta> offered;
  // Entries with a missing, fractional or non-positive amount stay in the metadata but are not
  // offered.
  for (const StoreProductMeta& meta : consumableMeta_)
    if (meta.amountIsInteger && meta.amount > 0) offered.append(meta);
  std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
    // Equal amounts are ordered by product id, so the result does not depend on the order of the
    // container.
    return a.amount != b.amount ? a.amount < b.amount : a.productId < b.productId;
  });
  return offered;
}

std::optional<QString> StorePurchases::productFor(qint64 planId, const QString& priceKey) const {
  // Walks the catalogue's order, so when two products sell the same plan and period the first one
  // listed wins.
  for (const QString& id : subscriptionOrder_) {
    const StoreProductMeta& meta = subscriptionMeta_[id];
    if (meta.planId == planId && meta.period == priceKey) return id;
  }
  return std::nullopt;
}

std::optional<bool> StorePurchases::classifyChange(const Plan& plan, const QString& priceKey, const QString& productId) const {
  // The evidence is tried from strongest to weakest: group levels, then the plan and period of the
  // current subscription, then prices. With no subscription, or with the same product again, there
  // is no change to classify.
  if (!storeSubscription_ || storeSubscription_->productId == productId) return std::nullopt;
  const StoreSubscriptionInfo& current = *storeSubscription_;
  const auto currentMeta = subscriptionMeta_.constFind(current.productId);
  const auto targetMeta = subscriptionMeta_.constFind(productId);
  if (currentMeta != subscriptionMeta_.cend() && targetMeta != subscriptionMeta_.cend() && currentMeta->groupLevel &&
      targetMeta->groupLevel) {
    // The smaller level number is the higher tier: going from 3 to 1 is an upgrade at once, from 1
    // to 3 waits for the renewal. On the same level only a different period waits.
    if (*targetMeta->groupLevel < *currentMeta->groupLevel) return false;
    if (*targetMeta->groupLevel > *currentMeta->groupLevel) return true;
    return priceKey != current.period;
  }
  if (!current.planId || current.period.isEmpty()) return std::nullopt;
  // Within one plan a new period waits for the renewal, while the same period leaves the change
  // undecided.
  if (*current.planId == plan.id) return priceKey != current.period ? std::optional<bool>(true) : std::nullopt;
  const std::optional<Plan> currentPlan = hooks_.plans ? hooks_.plans->find(*current.planId) : std::nullopt;
  if (!currentPlan) return std::nullopt;
  if (const auto period = PeriodOption::fromPriceKey(priceKey)) {
    const auto target = PlanPrices::priceOf(plan, *period);
    const auto mine = PlanPrices::priceOf(*currentPlan, *period);
    // Like is compared with like, both plans at the target's period: against a current price of
    // 1000, a target of 800 waits, and one of 1000 or 1200 applies at once.
    if (target && mine && *target > 0 && *mine > 0) return *target < *mine;
  }
  // Reached when the price key is unknown or the two plans do not both have a positive price for
  // that period. Each plan's cheapest month then stands for it.
  const auto currentMonthly = lowestMonthly(*currentPlan);
  const auto targetMonthly = lowestMonthly(plan);
  if (!currentMonthly || !targetMonthly) return std::nullopt;
  return *currentMonthly > *targetMonthly;
}

// ---- state --------------------------------------------------------------------------------

StorePurchases::StorePurchases(PurchaseKit* kit, StoreApi* api, Hooks hooks, QObject* parent)
    : QObject(parent), kit_(kit), api_(api), hooks_(std::move(hooks)) {
  // Lets the result type pass through queued signal connections.
  qRegisterMetaType<vosk::PurchaseResult>();
}

QString StorePurchases::platformName() const {
  return kit_ && kit_->platform() == PurchaseKit::Platform::google ? QStringLiteral("google") : QStringLiteral("apple");
}

void StorePurchases::emitEvent(PurchaseResult result, const std::optional<QString>& productId) {
  // A missing product id goes out as an empty string, which buyWithResult() accepts as its own.
  emit purchaseEvent(productId.value_or(QString()), result);
}

void StorePurchases::clearBusy() {
  busy_ = false;
  currentProduct_.reset();
  emit stateChanged();
}

bool StorePurchases::hasSubscription() const { return storeSubscription_.has_value(); }

bool StorePurchases::isAutoRenewing() const { return storeSubscription_ && storeSubscription_->autoRenew; }

void StorePurchases::openManageSubscriptions() {
  // The page follows the platform that sold the subscription; with none known, the Apple page
  // opens.
  const bool google = storeSubscription_ && storeSubscription_->platform == QLatin1String("google");
  QDesktopServices::openUrl(QUrl(google ? QStringLiteral("https://play.google.com/store/account/subscriptions")
                                        : QStringLiteral("https://apps.apple.com/account/subscriptions")));
}

void StorePurchases::setStoreSubscription(std::optional<StoreSubscriptionInfo> subscription) {
  storeSubscription_ = std::move(subscription);
}

void StorePurchases::resetSession() {
  busy_ = false;
  currentProduct_.reset();
  storeSubscription_.reset();
  pending_.clear();
  // Purchased updates queue in pending_ again until loadCatalog() has run once more. The listener
  // from setUp() stays in place.
  catalogLoaded_ = false;
  updateSeen_ = false;
  consumables_.clear();
  subscriptions_.clear();
  consumableMeta_.clear();
  subscriptionMeta_.clear();
  subscriptionOrder_.clear();
  emit stateChanged();
}

QCoro::Task<void> StorePurchases::setUp() {
  if (!kit_ || !kit_->usable()) co_return;
  QPointer<StorePurchases> self(this);
  const bool available = co_await kit_->isAvailable();
  if (!self) co_return;
  available_ = available;
  emit stateChanged();
  if (!available_) co_return;
  // The listener can outlive this object, so it holds the guarded pointer and drops updates once
  // the object is gone.
  kit_->listen([self](const QList<PurchaseRecord>& updates) { if (self) self->route(updates); },
               [](const QString& error) { AppLogger::error(QString::fromLatin1("IAP stream error"), error); });
}

void StorePurchases::route(const QList<PurchaseRecord>& updates) {
  for (const PurchaseRecord& update : updates) {
    // While restore() collects, it verifies and counts these records itself; handling them here
    // too would verify them twice.
    if (restoreCollection_ && update.status == PurchaseStatus::restored) {
      restoreCollection_->append(update);
    } else if (update.status == PurchaseStatus::restored && !update.needsCompletion) {
      // Nothing is left to complete and no restore is collecting, so the record is dropped.
      continue;
    } else if (catalogLoaded_ || (update.status != PurchaseStatus::purchased && update.status != PurchaseStatus::restored)) {
      // Pending, failed and canceled updates come here even before the catalogue is loaded,
      // because they need no verification and a waiting purchase must learn how it ended. Each
      // update runs as its own task, so several can overlap.
      detachTask(onPurchaseUpdate(update), QStringLiteral("store purchase update"));
    } else {
      pending_.append(update);  // handled once the catalogue knows its product
    }
  }
}

QCoro::Task<void> StorePurchases::loadCatalog() {
  if (!kit_ || !kit_->usable()) {
    // Nothing can be sold without a usable kit, so the hook hears it at once and no request is
    // made.
    if (hooks_.setSellsNothing) hooks_.setSellsNothing(true);
    co_return;
  }
  QPointer<StorePurchases> self(this);
  try {
    const Json data = co_await api_->products(platformName());
    if (!self) co_return;
    // Both parts are checked before the old metadata is cleared, so a malformed answer throws and
    // leaves the previous catalogue in place. The references point into data, which lives until
    // the end of this block.
    const Json& consumables = partOf(data, "consumables");
    const Json& subscriptions = partOf(data, "subscriptions");
    consumableMeta_.clear();
    for (const Json& entry : consumables) {
      StoreProductMeta meta;
      meta.productId = textOf(entry, "product_id");
      const auto amount = entry.find("amount");
      meta.amountIsInteger = amount != entry.end() && amount->is_number_integer();
      meta.amount = meta.amountIsInteger ? amount->get<qint64>() : 0;
      consumableMeta_.insert(meta.productId, meta);
    }
    subscriptionMeta_.clear();
    subscriptionOrder_.clear();
    for (const Json& entry : subscriptions) {
      StoreProductMeta meta;
      meta.productId = textOf(entry, "product_id");
      meta.planId = intOf(entry, "plan_id");
      meta.period = textOf(entry, "period");
      meta.groupLevel = intOf(entry, "group_level");
      // A repeated id keeps its first place but takes the last entry's values: A, B, A gives the
      // order A, B with the plan and period of the second A.
      if (!subscriptionMeta_.contains(meta.productId)) subscriptionOrder_.append(meta.productId);
      subscriptionMeta_.insert(meta.productId, meta);
    }
    AppLogger::debug(QString::fromLatin1("Store catalog loaded: %1 consumables, %2 subscriptions")
                         .arg(consumableMeta_.size())
                         .arg(subscriptionMeta_.size()));
    // Emptied before the query, so if that fails the old products are no longer for sale and the
    // result below is that the store sells nothing.
    consumables_.clear();
    subscriptions_.clear();
    QStringList ids = consumableMeta_.keys() + subscriptionOrder_;
    if (!ids.isEmpty()) {
      const PurchaseKit::Query query = co_await kit_->queryProducts(ids);
      if (!self) co_return;
      if (!query.notFound.isEmpty()) AppLogger::warn(QString::fromLatin1("Store products not found: ") + query.notFound.join(QString::fromLatin1(", ")));
      // An id listed in both parts goes to the consumables. Ids the store does not know land in
      // neither map, and startPurchase() refuses them.
      for (const StoreProductDetails& product : query.found)
        (consumableMeta_.contains(product.id) ? consumables_ : subscriptions_).insert(product.id, product);
      AppLogger::debug(QString::fromLatin1("Store products resolved: %1 consumables, %2 subscriptions")
                           .arg(consumables_.size())
                           .arg(subscriptions_.size()));
    }
  } catch (...) {
    // The failure stops here and the steps below still run, so the hook gets its answer and queued
    // purchases are not held back by a failed load.
    AppLogger::error(QString::fromLatin1("Failed to load store products"), std::current_exception());
  }
  if (!self) co_return;
  const bool nothing = consumables_.isEmpty() && subscriptions_.isEmpty();
  if (nothing) AppLogger::warn(QString::fromLatin1("Store sells nothing here, falling back to direct pay"));
  if (hooks_.setSellsNothing) hooks_.setSellsNothing(nothing);
  // Set before the queue is emptied, so updates that arrive from now on are handled directly.
  catalogLoaded_ = true;
  emit stateChanged();  // the shown top-up sheets follow the catalogue
  // The queue is taken over whole, so updates that arrive while it is worked through cannot alter
  // the list being walked.
  const QList<PurchaseRecord> queued = std::exchange(pending_, {});
  for (const PurchaseRecord& record : queued) detachTask(onPurchaseUpdate(record), QString::fromLatin1("store purchase update"));
  if (kit_->platform() == PurchaseKit::Platform::google) {
    try {
      // Unfinished purchases come back through the listener and route(), not as a result of this
      // call.
      co_await kit_->restore();
    } catch (...) {
      AppLogger::warn(QString::fromLatin1("Retry unfinished transactions failed: "), std::current_exception());
    }
  }
}

QCoro::Task<void> StorePurchases::verify(PurchaseRecord record) { co_await api_->verify(platformName(), std::move(record)); }

QCoro::Task<void> StorePurchases::complete(PurchaseRecord record) {
  // A canceled record is never completed.
  if (record.status == PurchaseStatus::canceled || !kit_) co_return;
  // On Google a record with nothing left to complete is skipped; on the other platform the kit is
  // called regardless.
  if (kit_->platform() == PurchaseKit::Platform::google && !record.needsCompletion) co_return;
  try {
    co_await kit_->complete(std::move(record));
  } catch (...) {
    // Only logged, so that a failed completion cannot turn a verified purchase into an error.
    AppLogger::warn(QString::fromLatin1("completePurchase failed (non-fatal): "), std::current_exception());
  }
}

QCoro::Task<bool> StorePurchases::refreshAfterPurchase(QString productId) {
  try {
    // A failed refresh becomes false instead of an exception, because the purchase stands even if
    // the account's new state could not be fetched. Having no hook counts as refreshed.
    if (hooks_.refreshUser) co_await hooks_.refreshUser();
    co_return true;
  } catch (...) {
    AppLogger::warn(QString::fromLatin1("post-purchase refresh failed"), std::current_exception());
    co_return false;
  }
  Q_UNUSED(productId);
}

QCoro::Task<void> StorePurchases::onPurchaseUpdate(PurchaseRecord record) {
  QPointer<StorePurchases> self(this);
  // Tells waitForUpdate() that the store has answered, for whichever product.
  updateSeen_ = true;
  switch (record.status) {
    case PurchaseStatus::pending:
      clearBusy();
      emitEvent(PurchaseResult::deferred, record.productId);
      co_return;  // left open: the store delivers it again once approved
    case PurchaseStatus::error:
      clearBusy();
      emitEvent(PurchaseResult::error, record.productId);
      break;
    case PurchaseStatus::canceled:
      clearBusy();
      emitEvent(PurchaseResult::canceled, record.productId);
      break;
    case PurchaseStatus::purchased:
    case PurchaseStatus::restored: {
      // The failure is carried out of the try block because co_await is not allowed inside a catch
      // handler, and complete() may have to be awaited for it.
      std::exception_ptr failure;
      try {
        co_await verify(record);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!self) co_return;
      if (failure) {
        AppLogger::error(QString::fromLatin1("Backend verify failed"), failure);
        // Stored before the event goes out, because buyWithResult() reads it afterwards to choose
        // its message.
        lastErrorCode_ = errorCodeOf(failure);
        emitEvent(PurchaseResult::error, record.productId);
        clearBusy();
        if (lastErrorCode_ == QString::fromLatin1("STORE_TXN_REJECTED")) {
          // The service will never take it: finishing it stops the store from delivering it.
          AppLogger::warn(QString::fromLatin1("Transaction permanently rejected, finishing it"));
          co_await complete(record);
        }
        co_return;  // any other failure stays open, so the store delivers it again
      }
      lastErrorCode_.reset();
      const bool refreshed = co_await refreshAfterPurchase(record.productId);
      if (!self) co_return;
      // Also set before the event: after a success, buyWithResult() uses it to decide whether to
      // warn about stale data.
      refreshStale_ = !refreshed;
      emitEvent(PurchaseResult::success, record.productId);
      clearBusy();
      break;
    }
  }
  // Reached after an error, a cancel or a verified purchase. Completing comes last, since a
  // purchase finished before its verification would not be delivered again if that failed.
  co_await complete(record);
}

QCoro::Task<std::optional<QString>> StorePurchases::appAccountToken() {
  // A token at hand is used without any request. Otherwise the user is refreshed once and the hook
  // asked again; if there is still none, the purchase goes ahead without it.
  if (hooks_.accountToken)
    if (auto token = hooks_.accountToken()) co_return token;
  try {
    if (hooks_.refreshUser) co_await hooks_.refreshUser();
  } catch (...) {
    AppLogger::warn(QString::fromLatin1("account token refresh failed: "), std::current_exception());
  }
  std::optional<QString> token = hooks_.accountToken ? hooks_.accountToken() : std::nullopt;
  if (!token) AppLogger::warn(QString::fromLatin1("Purchasing without appAccountToken"));
  co_return token;
}

QCoro::Task<bool> StorePurchases::startPurchase(QString productId, bool consumable) {
  const QHash<QString, StoreProductDetails>& products = consumable ? consumables_ : subscriptions_;
  const auto found = products.constFind(productId);
  // An unresolved product, a missing kit or a purchase already under way is reported as an error
  // event, so listeners get an outcome although nothing started.
  if (!kit_ || found == products.cend() || busy_) {
    emitEvent(PurchaseResult::error, productId);
    co_return false;
  }
  // Copied because a catalogue reload during the waits below can clear the map and invalidate the
  // iterator.
  const StoreProductDetails details = *found;
  QPointer<StorePurchases> self(this);
  // Set before the first wait, so that a second press is turned away by the check above.
  busy_ = true;
  currentProduct_ = productId;
  updateSeen_ = false;
  emit stateChanged();
  const std::optional<QString> token = co_await appAccountToken();
  if (!self) co_return false;
  // Asked after the wait for the token, as the channel can have changed in the meantime.
  if (hooks_.isStoreChannel && !hooks_.isStoreChannel()) {
    clearBusy();
    emitEvent(PurchaseResult::error, productId);
    co_return false;
  }
  try {
    co_await kit_->buy(details, consumable, token.value_or(QString()));
  } catch (const PurchaseKitError& e) {
    if (!self) co_return false;
    // Only a duplicate is handled here; any other kit error frees the busy state and goes on to
    // the caller.
    if (e.code() != QLatin1String(PurchaseKitError::kDuplicateProduct)) {
      clearBusy();
      throw;
    }
    AppLogger::warn(consumable ? QString::fromLatin1("Duplicate pending purchase, retrying unfinished")
                               : QString::fromLatin1("Duplicate pending subscription, retrying unfinished"));
    // The restore brings the unfinished purchase back through route(). If no update arrives,
    // watchDuplicate() ends the busy state, which is why this still counts as started.
    if (kit_->platform() == PurchaseKit::Platform::google) detachTask(kit_->restore(), QString::fromLatin1("store retry"));
    detachTask(watchDuplicate(productId), QString::fromLatin1("store duplicate watch"));
    co_return true;
  } catch (...) {
    if (self) clearBusy();
    throw;
  }
  if (!self) co_return false;
  // On Apple the purchase can end with no update at all; this wait turns that silence into a
  // canceled event.
  if (kit_->platform() == PurchaseKit::Platform::apple) co_await waitForUpdate();
  co_return true;
}

QCoro::Task<void> StorePurchases::waitForUpdate() {
  QPointer<StorePurchases> self(this);
  // The conditions are tested before each sleep, so an update that is already there costs no delay
  // and a deleted object ends the loop.
  for (int i = 0; i < kUpdateWaitTries && self && !updateSeen_; ++i) co_await Clock::instance().sleep(kUpdateWaitStepMs);
  if (!self || updateSeen_) co_return;
  // The store's sheet closed without a word: the user left it.
  const std::optional<QString> product = currentProduct_;
  // Resets currentProduct_, which is why the id was copied first.
  clearBusy();
  emitEvent(PurchaseResult::canceled, product);
}

QCoro::Task<void> StorePurchases::watchDuplicate(QString productId) {
  QPointer<StorePurchases> self(this);
  co_await Clock::instance().sleep(kDuplicateWatchMs);
  // Acts only if the same product is still busy: an update may have ended it, or another purchase
  // may have begun, during the sleep.
  if (!self || !busy_ || currentProduct_ != productId) co_return;
  clearBusy();
  emitEvent(PurchaseResult::error, productId);
}

QCoro::Task<bool> StorePurchases::buy(QString productId, std::optional<bool> change) {
  Q_UNUSED(change);  // the store's replacement mode of a plan switch
  co_return co_await startPurchase(std::move(productId), false);
}

QCoro::Task<bool> StorePurchases::buyConsumable(QString productId) { co_return co_await startPurchase(std::move(productId), true); }

QCoro::Task<void> StorePurchases::buyWithResult(std::optional<bool> change, QString productId) {
  QPointer<StorePurchases> self(this);
  // Listening first: an error event sent while the purchase starts is not missed.
  AsyncResult<PurchaseResult> outcome;
  const QMetaObject::Connection listening =
      connect(this, &StorePurchases::purchaseEvent, this, [outcome, productId](const QString& id, PurchaseResult result) mutable {
        // An empty id is taken as this purchase, because the event was sent with no product known.
        if (id.isEmpty() || id == productId) outcome.set(result);
      });
  std::exception_ptr failure;
  std::optional<PurchaseResult> result;
  try {
    co_await buy(productId, change);
    // The return value of buy() is not needed: a refused start has already sent its error event,
    // so the outcome is set by then.
    result = co_await outcome;
  } catch (...) {
    failure = std::current_exception();
  }
  // Done on failure too and before the rethrow, else each failed purchase would leave a listener
  // behind.
  if (self) disconnect(listening);
  if (failure) std::rethrow_exception(failure);
  if (!self || !result) co_return;
  // A canceled purchase matches none of these branches and shows no message.
  if (*result == PurchaseResult::success) {
    // The texts are made before the wait: temporaries inside a co_await expression are
    // mishandled by this compiler.
    const bool queued = change == true;
    // Only a change of true gets the queued texts; false and undecided both read as a purchase
    // that applies now.
    const QString body = StoreFeedback::text(queued ? "plans.store.changeQueued.body" : "plans.store.purchaseSuccess.body");
    const QString title = StoreFeedback::text(queued ? "plans.store.changeQueued.title" : "plans.store.purchaseSuccess.title");
    co_await UiHost::instance().alert(body, title);
    if (self && refreshStale_) StoreFeedback::warning("plans.store.refreshStale");
  } else if (*result == PurchaseResult::deferred) {
    StoreFeedback::info("purchase.deferred");
  } else if (*result == PurchaseResult::error) {
    StoreFeedback::warning(messageFor(lastErrorCode_));
  }
}

QCoro::Task<int> StorePurchases::restore() {
  QPointer<StorePurchases> self(this);
  restoring_ = true;
  emit stateChanged();
  // route() diverts restored records into this list from here on, so it must exist before the kit
  // starts delivering them.
  restoreCollection_ = QList<PurchaseRecord>();
  try {
    co_await kit_->restore();
    // Records can still arrive after the kit's call has returned, so the collection stays open a
    // while longer.
    co_await Clock::instance().sleep(kRestoreCollectMs);
  } catch (...) {
    // The records collected up to a failure are still processed below.
    AppLogger::warn(QString::fromLatin1("restorePurchases failed: "), std::current_exception());
  }
  if (!self) co_return 0;
  const QList<PurchaseRecord> collected = restoreCollection_.value_or(QList<PurchaseRecord>{});
  // Closed before the verifying starts, so later records take the normal path through route().
  restoreCollection_.reset();
  std::exception_ptr outcome;
  int count = 0;
  try {
    if (!collected.isEmpty()) {
      std::exception_ptr lastFailure;
      QList<PurchaseRecord> batch;
      for (const PurchaseRecord& record : collected) {
        // Apple records with nothing to complete are gathered for one shared request; the others
        // are verified one by one, as each needs its own completion.
        if (kit_->platform() == PurchaseKit::Platform::apple && !record.needsCompletion) {
          batch.append(record);
          continue;
        }
        std::exception_ptr failure;
        try {
          co_await verify(record);
        } catch (...) {
          failure = std::current_exception();
        }
        if (!self) co_return 0;
        if (!failure) {
          ++count;
          co_await complete(record);
          continue;
        }
        // One failed record does not stop the loop; its failure is kept for the end.
        lastFailure = failure;
        lastErrorCode_ = errorCodeOf(failure);
        AppLogger::warn(QString::fromLatin1("restore verify failed (%1): ").arg(record.productId), failure);
        // Rejected for good: finished, so the store stops delivering it.
        if (lastErrorCode_ == QString::fromLatin1("STORE_TXN_REJECTED")) co_await complete(record);
      }
      // The batch counts by what the service reports as restored, not by how many records were
      // sent.
      if (!batch.isEmpty()) count += int(co_await api_->restore(platformName(), batch.mid(0, kRestoreBatch)));
      if (!self) co_return 0;
      co_await refreshAfterPurchase(QString());
      // A failure surfaces only if nothing was restored: two verified and one failed return 2,
      // while none verified and one failed throws the last failure.
      if (count == 0 && lastFailure) std::rethrow_exception(lastFailure);
    }
  } catch (...) {
    outcome = std::current_exception();
  }
  if (self) {
    // Reset before the rethrow, so a failed restore does not leave the state at restoring.
    restoring_ = false;
    emit stateChanged();
  }
  if (outcome) std::rethrow_exception(outcome);
  co_return count;
}

}  // namespace vosk
