/*
 * Turns subscription, account record and loading flag into the state the card shows. Inputs arrive
 * through pull, from the attached service's signals, or through setInputs; both end in rebuild,
 * which fixes the form, effective expiry and warning and then emits changed. The other figures and
 * texts are computed when read, so that one signal refreshes them together. Actions copy the ports
 * and subscription before entering the tap guard, so a started flow does not depend on this
 * object.
 */
#include "app/shell/home/subscription_card_model.h"

#include "app/foundation/format.h"
#include "app/foundation/service_registry.h"
#include "app/service/data/user_service.h"
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"
#include "app/shell/components/tap_guard.h"
#include "app/shell/home/depleted_options.h"
#include "app/shell/home/store_subscriptions.h"
#include "app/shell/home/subscription_figures.h"
#include "app/shell/i18n/app_translations.h"

namespace vosk {
namespace {

QString text(const char* key, const AppTranslations::Params& params = {}) {
  return AppTranslations::instance().text(QString::fromLatin1(key), params);
}

}  // namespace

SubscriptionCardModel::SubscriptionCardModel(QObject* parent) : QObject(parent) {
  // A language change only needs the bindings to read again, because texts are translated in the
  // getters; the form does not depend on the language.
  connect(&AppTranslations::instance(), &AppTranslations::revisionChanged, this, &SubscriptionCardModel::changed);
  attach(ServiceRegistry::instance().find<UserService>());
}

SubscriptionCardModel::~SubscriptionCardModel() = default;

// Dropping the old connections first keeps a repeated attach of the same service from pulling
// twice per signal. Attaching null keeps the last inputs and only rebuilds from them.
void SubscriptionCardModel::attach(UserService* user) {
  if (user_) disconnect(user_, nullptr, this, nullptr);
  user_ = user;
  if (user_) {
    connect(user_, &UserService::subscriptionChanged, this, &SubscriptionCardModel::pull);
    connect(user_, &UserService::userChanged, this, &SubscriptionCardModel::pull);
    connect(user_, &UserService::loadingChanged, this, &SubscriptionCardModel::pull);
  }
  pull();
}

void SubscriptionCardModel::pull() {
  if (!user_) {
    rebuild();
    return;
  }
  subscription_ = user_->subscription();
  account_ = user_->user();
  loading_ = user_->loading();
  rebuild();
}

// The service is disconnected before the values are stored, otherwise its next signal would
// overwrite them through pull.
void SubscriptionCardModel::setInputs(std::shared_ptr<const Subscription> subscription,
                                      std::shared_ptr<const UserInfo> user, bool loading) {
  if (user_) disconnect(user_, nullptr, this, nullptr);
  user_ = nullptr;
  subscription_ = std::move(subscription);
  account_ = std::move(user);
  loading_ = loading;
  rebuild();
}

void SubscriptionCardModel::setPorts(SubscriptionActions::Ports ports) {
  ports_ = std::move(ports);
  rebuild();
}

// Unless ports were set explicitly, they are built anew on each call, so services registered later
// and a changed tab controller are picked up. Explicit ports bring their own changeTab, and tabs_
// is then not used.
SubscriptionActions::Ports SubscriptionCardModel::ports() const {
  return ports_ ? *ports_ : SubscriptionActions::Ports::fromRegistry(tabs_);
}

void SubscriptionCardModel::setTabs(QObject* tabs) {
  if (tabs_ == tabs) return;
  tabs_ = tabs;
  emit tabsChanged();
}

// The order of the cases decides the form. Skeleton needs loading with neither subscription nor
// account present, so a reload over existing data keeps its form. A subscription lacking its plan
// id or plan record counts as empty.
void SubscriptionCardModel::rebuild() {
  const qint64 now = SubscriptionFigures::nowSeconds();
  // Cleared up front because the skeleton and empty forms set neither value and would otherwise
  // keep those of an earlier rebuild.
  effectiveExpiry_.reset();
  warn_ = false;
  if (loading_ && !subscription_ && !account_) {
    form_ = QStringLiteral("skeleton");
  } else if (!subscription_ || !subscription_->planId || !subscription_->plan) {
    form_ = QStringLiteral("empty");
  } else {
    // The account's expiry steps in only when the subscription has none at all; a 0 in the
    // subscription is kept. With now at 2000, an expiry of 1000 gives "expired", while 0, 2000 or
    // no value gives "active".
    effectiveExpiry_ = subscription_->expiredAt ? subscription_->expiredAt : (account_ ? account_->expiredAt : std::nullopt);
    if (effectiveExpiry_ && *effectiveExpiry_ > 0 && *effectiveExpiry_ < now) {
      form_ = QStringLiteral("expired");
    } else {
      form_ = QStringLiteral("active");
      // The warning is held back for a depleted subscription and for one the store renews by
      // itself.
      warn_ = SubscriptionFigures::expiringSoon(*subscription_, now) && !SubscriptionFigures::depleted(*subscription_) &&
              !autoRenewing();
    }
  }
  emit changed();
}

QString SubscriptionCardModel::planName() const {
  return subscription_ && subscription_->plan ? subscription_->plan->name : QString();
}

bool SubscriptionCardModel::renewable() const { return subscription_ && subscription_->plan && subscription_->plan->renew == 1; }

// The form check also guarantees a positive effective expiry, so there is a date to put into the
// text.
QString SubscriptionCardModel::expiredBody() const {
  if (form_ != QLatin1String("expired")) return {};
  const QString date = Format::date(effectiveExpiry_);
  return renewable() ? text("home.sub.expired.body", {{QStringLiteral("date"), date}})
                     : text("home.sub.expired.bodyNoRenew", {{QStringLiteral("date"), date}});
}

bool SubscriptionCardModel::limited() const { return subscription_ && SubscriptionFigures::limited(*subscription_); }
bool SubscriptionCardModel::depleted() const { return subscription_ && SubscriptionFigures::depleted(*subscription_); }

double SubscriptionCardModel::remainingFraction() const {
  // Without a subscription the bar reads as full.
  return subscription_ ? SubscriptionFigures::remainingFraction(*subscription_) : 1;
}

QString SubscriptionCardModel::barRole() const {
  return subscription_ ? SubscriptionFigures::barRole(*subscription_) : QStringLiteral("primary");
}

QString SubscriptionCardModel::remainingText() const {
  if (!subscription_) return {};
  if (!limited()) return text("home.sub.unlimited");
  return Format::bytes(static_cast<double>(subscription_->remainingBytes()));
}

QString SubscriptionCardModel::remainingOfText() const {
  // limited() is false for a null subscription, so this check also protects the dereference below;
  // usedPctText relies on the same.
  if (!limited()) return {};
  return text("home.sub.remainingOf",
              {{QStringLiteral("total"), Format::bytes(static_cast<double>(subscription_->transferEnable))}});
}

QString SubscriptionCardModel::usedPctText() const {
  if (!limited()) return {};
  return text("home.sub.usedPct", {{QStringLiteral("pct"), QString::number(SubscriptionFigures::usedPercent(*subscription_))}});
}

// Reads the subscription's own expiry, without the account fallback used for the form. Null, 0 and
// negative values give the no-expiry text.
QString SubscriptionCardModel::expiryText() const {
  if (subscription_ && subscription_->expiredAt && *subscription_->expiredAt >= 1) return Format::date(subscription_->expiredAt);
  return text("home.sub.noExpiry");
}

QString SubscriptionCardModel::resetLine() const {
  return SubscriptionFigures::resetLine(subscription_ ? subscription_->resetDay : std::nullopt);
}

bool SubscriptionCardModel::storeSubscription() const {
  const SubscriptionActions::Ports p = ports();
  return p.store && p.store->hasSubscription();
}

bool SubscriptionCardModel::autoRenewing() const {
  const SubscriptionActions::Ports p = ports();
  return p.store && p.store->hasSubscription() && p.store->isAutoRenewing();
}

// Tested from narrowest to widest: an auto-renewing subscription is also a store subscription, so
// it must come first to get "manage". The store cases precede the renewable check, matching
// actionOpensPlans.
QString SubscriptionCardModel::actionLabel() const {
  if (autoRenewing()) return text("home.sub.manage");
  if (storeSubscription()) return text("home.sub.resubscribe");
  if (!renewable()) return text("home.sub.expired.browse");
  return text("home.sub.renew");
}

bool SubscriptionCardModel::actionOpensPlans() const { return !storeSubscription() && !renewable(); }

qint64 SubscriptionCardModel::expiry() const {
  // Null and negative values both become 0, the value for no expiry.
  return subscription_ && subscription_->expiredAt ? std::max<qint64>(*subscription_->expiredAt, 0) : 0;
}

QString SubscriptionCardModel::countdownText(qint64 secondsLeft) const {
  return SubscriptionFigures::countdown(secondsLeft, storeSubscription());
}

void SubscriptionCardModel::openPlans() {
  const SubscriptionActions::Ports p = ports();
  TapGuard::run([p] { SubscriptionActions::openPlans(p); });
}

// Applies the anySubscription rule, so a store subscription leads to the store's management page
// whether or not it renews automatically.
void SubscriptionCardModel::renew() {
  const SubscriptionActions::Ports p = ports();
  auto subscription = subscription_;
  TapGuard::run([p, subscription] {
    SubscriptionActions::start(SubscriptionActions::renew(p, subscription, SubscriptionActions::StoreRule::anySubscription));
  });
}

void SubscriptionCardModel::renewShort() {
  const SubscriptionActions::Ports p = ports();
  auto subscription = subscription_;
  TapGuard::run([p, subscription] { SubscriptionActions::start(SubscriptionActions::renewShort(p, subscription)); });
}

void SubscriptionCardModel::showDepletedOptions() {
  // When inputs were set directly there is no service, and the card's own subscription is used.
  const SubscriptionActions::Ports p = ports();
  // The sheet reads the service's current subscription, which may be newer than the card's.
  auto subscription = user_ ? user_->subscription() : subscription_;
  TapGuard::run([p, subscription] { SubscriptionActions::start(DepletedOptions::show(subscription, p)); });
}

// A store subscriber whose plan has renew 0 still goes to renew(), because actionOpensPlans() is
// false for store subscriptions, and ends on the management page. Each branch enters the tap guard
// itself.
void SubscriptionCardModel::runAction() {
  if (actionOpensPlans()) openPlans();
  else renew();
}

}  // namespace vosk
