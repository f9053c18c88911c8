/*
 * Runs one order's checkout from load to settled payment. start() reads the stored payments before
 * loading, because loadOrder() prefers a method that already has one, and a finished load arms the
 * poll, which re-arms itself until the status is final or polling is stopped. checkout() and
 * balancePay() share paying_, so one excludes the other. The network steps are coroutines that
 * look at a QPointer to the controller after waiting, since it may be destroyed meanwhile. State
 * changes go through setters that signal the page, mostly only when the value differs.
 */
#include "app/store/checkout_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/service/data/order_repository.h"
#include "app/service/data/user_service.h"
#include "app/service/models/json_read.h"
#include "app/service/transport/api_exception.h"
#include "app/service/transport/transport_error.h"
#include "app/store/order_display.h"
#include "app/store/order_routes.h"
#include "app/store/payment_guard.h"
#include "app/store/store_controller.h"
#include "app/store/store_feedback.h"
#include "app/store/store_purchases.h"

namespace vosk {
namespace {

// The HTTP status of a failure, when the service's answer carried one.
std::optional<int> httpStatusOf(std::exception_ptr failure) {
  // Rethrowing is the only way to learn the type behind an exception_ptr. A failure without an
  // HTTP answer gives none, and poll() relies on that to leave it out of its failure count.
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.statusCode();
  } catch (const TransportError& e) {
    // A transport failure can wrap the service's own answer, whose status then counts like that of
    // a direct ApiException.
    if (const ApiException* api = e.apiCause()) return api->statusCode();
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

// Status 1 is deliberately absent: a paid order can still move on to 3, so it remains worth
// polling until someone calls stopPolling().
bool isFinal(qint64 status) { return status == 2 || status == 3 || status == 4; }

// A payment address the client would refuse to open is not worth keeping either.
bool openable(const CheckoutResult& result) {
  // A QR payload is shown in a sheet rather than opened as a link, so the address rules do not
  // apply to it. For the other kinds a missing payload is judged as an empty address.
  if (result.kind == CheckoutKind::qrImage) return true;
  return PaymentLink::isAllowed(result.payload().value_or(QString()), result.kind);
}

}  // namespace

// sessionAtStart_ records that a session was supplied, because session_ is a QPointer and turns
// null when the session is destroyed. accountChanged() needs both to tell "never had one" from
// "had one and lost it".
CheckoutController::CheckoutController(Dependencies deps, QObject* parent)
    : QObject(parent),
      repository_(deps.repository),
      storage_(deps.storage),
      tradeNo_(std::move(deps.tradeNo)),
      session_(deps.session),
      users_(deps.users),
      sessionAtStart_(deps.session != nullptr),
      storeChannel_(deps.storeChannel ? std::move(deps.storeChannel) : std::function<bool()>(&StoreController::isStoreChannel)),
      store_(deps.store ? deps.store : ServiceRegistry::instance().find<StorePurchases>()) {}

CheckoutController::~CheckoutController() { close(); }

StorePurchases* CheckoutController::store() const { return store_.data(); }

// The order matters: the identity must be known before the first poll compares it, and the stored
// payments must be in results_ before loadOrder() chooses the preselected method.
void CheckoutController::start() {
  if (session_) identity_ = session_->authData();
  restoreCache();
  watchStorePurchases();
  detachTask(loadOrder(), QStringLiteral("checkout load"));
}

void CheckoutController::close() {
  pollTimer_.cancel();
  disconnect(storeEvents_);
}

// A top-up bought in the store raises the balance at the service: the balance follows it.
void CheckoutController::watchStorePurchases() {
  // A live connection also ends the call here, so calling this twice cannot refresh the balance
  // twice for one purchase.
  if (!storeChannel() || !store_ || storeEvents_) return;
  storeEvents_ = connect(store_, &StorePurchases::purchaseEvent, this, [this](const QString& productId, PurchaseResult result) {
    if (result != PurchaseResult::success) return;
    // A success without a product id is taken as a possible top-up. With an id, only the store's
    // consumables count, so other purchases cause no request.
    if (!productId.isEmpty() && (!store_ || !store_->consumableMeta().contains(productId))) return;
    detachTask(refreshUser(), QStringLiteral("balance after a store top-up"));
  });
}

// The order is held in another JSON library's type, so it goes through its text form to become a
// map that QML can read. An order that is not an object gives an empty map.
QVariantMap CheckoutController::orderMap() const {
  if (!order_ || !order_->is_object()) return {};
  return QJsonDocument::fromJson(QByteArray::fromStdString(order_->dump())).object().toVariantMap();
}

QVariantList CheckoutController::methodRows() const {
  QVariantList rows;
  for (const PaymentMethod& m : methods_) {
    const QString fee = m.feeText();
    rows.append(QVariantMap{
        {QStringLiteral("id"), m.id},
        {QStringLiteral("name"), m.name},
        {QStringLiteral("icon"), m.icon.value_or(QString())},
        {QStringLiteral("feeLabel"),
         fee.isEmpty() ? QString() : StoreFeedback::text("orderCheckout.method.fee", {{QStringLiteral("fee"), fee}})},
        {QStringLiteral("selected"), selected_ == m.id},
    });
  }
  // Without a selection no row is marked, since an empty optional equals no id.
  return rows;
}

std::optional<qint64> CheckoutController::total() const {
  if (!order_) return std::nullopt;
  return OrderDisplay::numberIn(*order_, "total_amount");
}

bool CheckoutController::totalValid() const {
  const auto amount = total();
  return amount && *amount >= 0;
}

bool CheckoutController::isFree() const {
  const auto amount = total();
  return amount && *amount == 0;
}

// With a total of 1000 and a selected method whose feeFor(1000) is 30, this gives 1030. A selected
// id that is not in methods_ adds nothing, and a missing total counts as 0.
qint64 CheckoutController::payAmount() const {
  const qint64 amount = totalOrZero();
  if (isFree() || !selected_) return amount;
  for (const PaymentMethod& m : methods_)
    if (m.id == *selected_) return amount + m.feeFor(amount);
  return amount;
}

int CheckoutController::orderType() const {
  if (!order_) return 0;
  return int(OrderDisplay::numberIn(*order_, "type").value_or(0));
}

// A missing or unreadable status reads as 0, the value the page treats as still payable.
qint64 CheckoutController::statusOf(const Json& order) { return OrderDisplay::numberIn(order, "status").value_or(0); }

bool CheckoutController::methodCachesClient(qint64 methodId) const {
  for (const PaymentMethod& m : methods_)
    if (m.id == methodId) return m.clientCache;
  return false;
}

// Signing out or losing the session counts as a change, as does other auth data. Without an
// identity recorded by start() there is nothing to compare, so the answer is no.
bool CheckoutController::accountChanged() const {
  if (!identity_ || !sessionAtStart_) return false;
  if (!session_ || !session_->loggedIn()) return true;
  return session_->authData() != *identity_;
}

void CheckoutController::selectMethod(qint64 methodId) {
  if (selected_ == methodId) return;
  selected_ = methodId;
  // Whether a payment is kept depends on the method, so the flag follows the choice before the
  // page is told to read the methods again.
  setHasCachedResult(resultFor(methodId) != nullptr);
  emit methodsChanged();
}

void CheckoutController::setOrder(Json order) {
  order_ = std::move(order);
  emit orderChanged();
}

void CheckoutController::setStatus(qint64 status) {
  if (status == status_) return;
  status_ = status;
  emit statusChanged();
}

void CheckoutController::setLoading(bool value) {
  if (value == loading_) return;
  loading_ = value;
  emit loadingChanged();
}

void CheckoutController::setPaying(bool value) {
  if (value == paying_) return;
  paying_ = value;
  emit payingChanged();
}

void CheckoutController::setHasCachedResult(bool value) {
  if (value == hasCachedResult_) return;
  hasCachedResult_ = value;
  emit hasCachedResultChanged();
}

void CheckoutController::setBalance(qint64 value) {
  if (value == balance_) return;
  balance_ = value;
  emit balanceChanged();
}

// The pointer leads into results_ and is good only until that vector changes; copy the result
// before storing, clearing or waiting.
const CheckoutResult* CheckoutController::resultFor(qint64 methodId) const {
  for (const auto& [id, result] : results_)
    if (id == methodId) return &result;
  return nullptr;
}

// Replacing in place keeps a method's position. loadOrder() takes the first usable entry, so the
// position decides which method is preselected.
void CheckoutController::storeResult(qint64 methodId, CheckoutResult result) {
  for (auto& [id, kept] : results_)
    if (id == methodId) {
      kept = std::move(result);
      return;
    }
  results_.emplace_back(methodId, std::move(result));
}

// No signed-in user means a balance of 0, while no user service leaves the balance as it was.
void CheckoutController::syncBalance() {
  if (!users_) return;
  const auto user = users_->user();
  setBalance(user ? user->balance : 0);
}

// Cancelling first keeps a single timer when a reload calls this while one is already armed. Once
// stopped_ is set, a later load cannot revive the poll.
void CheckoutController::startPolling() {
  if (stopped_) return;
  pollTimer_.cancel();
  if (isFinal(status_)) return;
  armPoll();
}

// poll() calls this again only after its own reply has been handled, so a slow service stretches
// the interval instead of piling up requests.
void CheckoutController::armPoll() {
  pollTimer_ = Clock::instance().schedule(kPollMs, this, [this] { detachTask(poll(), QStringLiteral("checkout poll")); });
}

// Nothing sets stopped_ back to false. A poll already waiting for its reply sees the flag on
// return and does not arm another.
void CheckoutController::stopPolling() {
  stopped_ = true;
  pollTimer_.cancel();
}

// Status 2 is final, so a later startPolling() arms nothing. The kept payments go too, because a
// canceled order must not offer to reopen one.
void CheckoutController::markCanceled() {
  setStatus(2);
  pollTimer_.cancel();
  clearCheckoutCache();
}

void CheckoutController::clearCheckoutCache() {
  results_.clear();
  setHasCachedResult(false);
  if (storage_) detachTask(storage_->remove(QString::fromLatin1(kCacheKey)), QStringLiteral("checkout cache removal"));
}

// The stored map is keyed by trade number, then by method id: {"T1": {"7": {"type": ..., "data":
// ...}}} gives order T1 one payment for method 7. Entries of the wrong shape or with a non-numeric
// key are skipped, and the rest still load.
void CheckoutController::restoreCache() {
  if (!storage_) return;
  const std::optional<nlohmann::json> all = storage_->readMap(QString::fromLatin1(kCacheKey));
  if (!all || !all->is_object()) return;
  const auto entry = all->find(tradeNo_.toStdString());
  if (entry == all->end() || !entry->is_object()) return;
  for (const auto& [key, value] : entry->items()) {
    const std::optional<qint64> id = JsonRead::parseInteger(QString::fromStdString(key));
    if (!id || !value.is_object()) continue;
    // The text round trip converts from the storage's JSON type to the one the models read.
    CheckoutResult result = CheckoutResult::fromJson(Json::parse(value.dump()));
    // Stored entries must pass the same two tests as a fresh reply in checkout(), so what is on
    // disk cannot bring in an address the client would refuse.
    if (!result.reusable() || !openable(result)) continue;
    storeResult(*id, std::move(result));
  }
  if (!results_.empty()) setHasCachedResult(true);
}

// Reads the whole map, replaces this order's part and writes it back, so other orders keep theirs.
// Methods that do not allow client caching are left out and live only in memory.
void CheckoutController::persistCache() {
  if (!storage_) return;
  nlohmann::json all = storage_->readMap(QString::fromLatin1(kCacheKey)).value_or(nlohmann::json::object());
  if (!all.is_object()) all = nlohmann::json::object();
  nlohmann::json mine = nlohmann::json::object();
  for (const auto& [id, result] : results_) {
    if (!methodCachesClient(id)) continue;
    mine[QString::number(id).toStdString()] = {{"type", CheckoutResult::wireCode(result.kind)},
                                               {"data", nlohmann::json::parse(result.data.dump())}};
  }
  // An order with nothing to store loses its key rather than keeping an empty object, and when no
  // order remains the entry itself is removed.
  if (mine.empty())
    all.erase(tradeNo_.toStdString());
  else
    all[tradeNo_.toStdString()] = mine;
  const QString key = QString::fromLatin1(kCacheKey);
  detachTask(all.empty() ? storage_->remove(key) : storage_->write(key, all), QStringLiteral("checkout cache write"));
}

QCoro::Task<void> CheckoutController::loadOrder() {
  QPointer<CheckoutController> self(this);
  OrderRepository* repository = repository_;
  const quint64 generation = ++detailGeneration_;
  setLoading(true);
  try {
    if (!repository) throw std::runtime_error("no order repository");
    Json order = co_await repository->detail(tradeNo_);
    if (!self) co_return;
    // If a newer detail request started during the wait, its reply is the one to show. The same
    // test guards the status below, while the methods are taken either way.
    if (generation == detailGeneration_) setOrder(order);
    const Json* amount = JsonRead::find(order, "total_amount");
    std::optional<qint64> forMethods;
    if (amount && amount->is_number()) forMethods = JsonRead::asIntLenient(amount);
    QList<PaymentMethod> methods = co_await repository->paymentMethods(forMethods);
    // In the store channel the balance pays the order, so it is refreshed before syncBalance()
    // reads it. The test of self comes first because the other operands are members.
    if (self && storeChannel() && users_) co_await users_->refreshInfo();
    if (!self) co_return;
    if (generation == detailGeneration_) setStatus(statusOf(order));
    syncBalance();
    methods_ = std::move(methods);
    if (!methods_.isEmpty()) {
      std::optional<qint64> choice;
      // The first kept payment whose method is still offered wins. Kept for 7 then 3 with 3 and 5
      // offered, the choice is 3; with nothing kept, it is the first method offered.
      for (const auto& [id, result] : results_) {
        if (std::any_of(methods_.begin(), methods_.end(), [id = id](const PaymentMethod& m) { return m.id == id; })) {
          choice = id;
          break;
        }
      }
      selected_ = choice.value_or(methods_.first().id);
      setHasCachedResult(resultFor(*selected_) != nullptr);
    }
    emit methodsChanged();
    startPolling();
  } catch (...) {
    if (self) StoreFeedback::showError(std::current_exception());
  }
  if (self) setLoading(false);
}

// Taking a new number also outdates a load in flight: if that load holds 1 and this call takes 2,
// the load's late record is dropped.
QCoro::Task<void> CheckoutController::refreshDetail() {
  QPointer<CheckoutController> self(this);
  const quint64 generation = ++detailGeneration_;
  try {
    if (!repository_) throw std::runtime_error("no order repository");
    Json order = co_await repository_->detail(tradeNo_);
    if (!self || generation != detailGeneration_) co_return;
    setStatus(statusOf(order));
    setOrder(std::move(order));
  } catch (...) {
    if (self) StoreFeedback::showError(std::current_exception());
  }
}

QCoro::Task<void> CheckoutController::refreshUser() {
  QPointer<CheckoutController> self(this);
  if (!users_) co_return;
  co_await users_->refreshInfo();
  if (self) syncBalance();
}

QCoro::Task<void> CheckoutController::poll() {
  QPointer<CheckoutController> self(this);
  if (stopped_) co_return;
  // Checked before the request, so an order is not asked about under another account, and the
  // former account's payments are not kept for the next one.
  if (accountChanged()) {
    AppLogger::info(QStringLiteral("[store] checkout poll ended: the account changed"));
    stopPolling();
    clearCheckoutCache();
    co_return;
  }
  try {
    if (!repository_) throw std::runtime_error("no order repository");
    const qint64 s = co_await repository_->check(tradeNo_);
    if (!self) co_return;
    pollFailures_ = 0;
    if (stopped_) co_return;
    if (s != status_) {
      // Listeners run inside this call, and the page may answer by stopping the poll. That is why
      // stopped_ is tested again after the detail was fetched.
      setStatus(s);
      co_await refreshDetail();
      if (!self || stopped_) co_return;
    }
    if (isFinal(s)) {
      pollTimer_.cancel();
      clearCheckoutCache();
      co_return;
    }
  } catch (...) {
    if (!self) co_return;
    // Only failures with an HTTP status add to the count, and only a successful check resets it. A
    // 500, a lost connection, then two more 500s count 1, 1, 2, 3, and the third ends the poll.
    if (httpStatusOf(std::current_exception()) && ++pollFailures_ >= kMaxHttpFailures) {
      AppLogger::warn(QStringLiteral("[store] checkout poll ended after repeated failures"));
      stopPolling();
      clearCheckoutCache();
      co_return;
    }
  }
  if (self && !stopped_) armPoll();
}

QCoro::Task<std::optional<CheckoutResult>> CheckoutController::checkout() {
  QPointer<CheckoutController> self(this);
  // A second tap while a payment runs does nothing at all, not even the VPN check.
  if (paying_) co_return std::nullopt;
  co_await PaymentGuard::beforePayment();
  // beforePayment() can wait, and two taps may both have passed the first test by then. Only the
  // first to get here may go on.
  if (!self || paying_) co_return std::nullopt;
  if (!totalValid()) {
    StoreFeedback::error("error.generic");
    co_return std::nullopt;
  }
  // A free order is confirmed with method 0 even though a method was preselected: the balance
  // already covers it, and a method would start a payment of nothing.
  std::optional<qint64> method = isFree() ? std::optional<qint64>(0) : selected_;
  if (!method) co_return std::nullopt;
  // Returned before paying_ is set, so reopening a payment neither sends a request nor makes the
  // page look busy.
  if (const CheckoutResult* kept = resultFor(*method)) co_return *kept;
  setPaying(true);
  std::optional<CheckoutResult> out;
  try {
    if (!repository_) throw std::runtime_error("no order repository");
    CheckoutResult result = co_await repository_->checkout(tradeNo_, *method);
    if (!self) co_return std::nullopt;
    if (result.kind == CheckoutKind::balancePaid) {
      // The status is set at once so that the page reacts without waiting for a poll; the detail
      // request then brings the rest of the order up to date.
      setStatus(1);
      pollTimer_.cancel();
      clearCheckoutCache();
      co_await refreshDetail();
      if (!self) co_return std::nullopt;
      out = std::move(result);
    } else if (result.reusable() && !openable(result)) {
      AppLogger::warn(QStringLiteral("[store] checkout reply refused: its payment address may not be opened"));
      StoreFeedback::error("orderCheckout.launch.failed");
    } else {
      // A result that cannot be reused is still handed to the caller, but not kept, so the next
      // attempt asks the service again.
      if (result.reusable()) {
        storeResult(*method, result);
        setHasCachedResult(true);
        if (methodCachesClient(*method)) persistCache();
      }
      out = std::move(result);
    }
  } catch (...) {
    if (!self) co_return std::nullopt;
    StoreFeedback::showError(std::current_exception());
  }
  // Reached after success, refusal and failure alike; the earlier returns after paying_ was set
  // happen only when the controller is gone.
  setPaying(false);
  co_return out;
}

QCoro::Task<bool> CheckoutController::balancePay() {
  QPointer<CheckoutController> self(this);
  if (paying_) co_return false;
  co_await PaymentGuard::beforePayment();
  if (!self || paying_) co_return false;
  setPaying(true);
  bool paid = false;
  try {
    if (!repository_) throw std::runtime_error("no order repository");
    const std::optional<BalancePayShortfall> shortfall = co_await repository_->balancePay(tradeNo_);
    if (!self) co_return false;
    if (shortfall) {
      // The service's figure replaces the shown balance, so the page can work out the missing
      // amount. No error appears, and the caller just gets false.
      setBalance(shortfall->balance);
    } else {
      setStatus(1);
      co_await refreshDetail();
      if (!self) co_return false;
      paid = true;
    }
  } catch (...) {
    if (!self) co_return false;
    StoreFeedback::showError(std::current_exception());
  }
  setPaying(false);
  co_return paid;
}

}  // namespace vosk
