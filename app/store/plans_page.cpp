/*
 * Keeps the plans tab in step with its sources: a change in the catalogue, user, subscription,
 * site or bundle runs a rebuild, which splits the plans into packs and memberships, fills the two
 * card models and emits one signal for the page to read its values again. Any source may be null;
 * a missing catalogue reads as an error status. Tab choices are stored but count only while both
 * sides have plans. Buying takes plan and price from the current catalogue and holds a busy id
 * until the purchase task ends.
 */
#include "app/store/plans_page.h"

#include <QPointer>
#include <algorithm>

#include "app/foundation/detached_task.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/user_service.h"
#include "app/service/models/site_config.h"
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"
#include "app/store/giftcard_sheet.h"
#include "app/store/plan_list_controller.h"
#include "app/store/plan_prices.h"
#include "app/store/plan_purchase_flow.h"
#include "app/store/plan_style.h"
#include "app/store/plans_help.h"
#include "app/store/store_controller.h"
#include "app/store/store_feedback.h"

namespace vosk {
namespace {

const QString kPartnerList = QStringLiteral("partner");
const QString kSubscriptionList = QStringLiteral("pack-subscription");
const QString kLifetimeList = QStringLiteral("pack-lifetime");

}  // namespace

PlansPage::PlansPage(Sources sources, QObject* parent) : QObject(parent), sources_(sources) {
  if (!purchase_)
    purchase_ = [](Plan plan, PeriodKey period, qint64 price) -> QCoro::Task<void> {
      // Computed in its own statement because the plan is moved into the call below, where the
      // order of argument evaluation is not fixed.
      const QColor accent = PlanStyle::gradientFor(plan.id, plan.kind == PlanKind::partner).first;
      co_await PlanPurchaseFlow::start(accent, period, std::move(plan), price);
    };
  const auto again = [this] { rebuild(); };
  if (auto* plans = sources_.plans) {
    connect(plans, &PlanListController::plansChanged, this, again);
    connect(plans, &PagedListController::statusChanged, this, again);
    connect(plans, &PagedListController::errorChanged, this, again);
    connect(plans, &PlanListController::expandedChanged, this, [this] {
      ++expandedRevision_;
      emit expandedChanged();
    });
    // Only requests made while the page exists are answered.
    connect(plans, &PlanListController::focusRequestChanged, this, &PlansPage::onFocusRequest);
  }
  if (auto* users = sources_.users) {
    connect(users, &UserService::userChanged, this, again);
    connect(users, &UserService::subscriptionChanged, this, again);
  }
  if (auto* site = sources_.site) connect(site, &SiteConfigService::configChanged, this, again);
  if (auto* bundle = sources_.bundle) connect(bundle, &AppConfigBundleService::itemsChanged, this, again);
  // Shows what the controller already holds before any load is asked for. Only an idle controller
  // is told to load, so coming back to the page keeps the existing catalogue.
  rebuild();
  if (sources_.plans && sources_.plans->status() == PageState::idle) sources_.plans->reloadPlans();
}

QObject* PlansPage::plansObject() const { return sources_.plans; }

int PlansPage::status() const { return sources_.plans ? int(sources_.plans->status()) : int(PageState::error); }

QString PlansPage::errorText() const { return sources_.plans ? sources_.plans->error() : QString(); }

// The stored choice counts only while both kinds exist; otherwise the kind that has plans is
// shown, or 0 when there are none. kind_ is left as it is, so the choice returns once both kinds
// do.
int PlansPage::kind() const {
  if (bothKinds()) return kind_;
  return packs_.isEmpty() && !members_.isEmpty() ? 1 : 0;
}

int PlansPage::packTab() const {
  if (showPackTabs()) return packTab_;
  return subscriptionCount_ == 0 && lifetimeCount_ > 0 ? 1 : 0;
}

QString PlansPage::packListKey() const { return packTab() == 1 ? kLifetimeList : kSubscriptionList; }

// Adds the two discounts and limits the sum to 0 to 100: 15 and 10 give 25, while 70 and 50 give
// 100. Without a user it is 0.
int PlansPage::discountTotal() const {
  const auto user = sources_.users ? sources_.users->user() : nullptr;
  if (!user) return 0;
  return int(std::clamp<qint64>(user->discount + user->planBenefitDiscount, 0, 100));
}

bool PlansPage::showGiftcard() const {
  const auto config = sources_.site ? sources_.site->config() : nullptr;
  return config && config->isGiftcardEnable && !StoreController::isStoreChannel();
}

QList<Plan> PlansPage::currentPlanFirst(QList<Plan> packs, std::optional<qint64> planId) {
  if (!planId) return packs;
  // Starts at 1 because a match at index 0 is already in place. The other packs keep their order,
  // and an unknown id changes nothing.
  for (qsizetype i = 1; i < packs.size(); ++i)
    if (packs[i].id == *planId) {
      packs.move(i, 0);
      break;
    }
  return packs;
}

void PlansPage::rebuild() {
  const auto user = sources_.users ? sources_.users->user() : nullptr;
  viewer_ = PlanViewer{};
  if (user) {
    viewer_.planId = user->planId;
    viewer_.promoterPlanId = user->promoterPlanId;
  }
  viewer_.showSavings = sources_.bundle && sources_.bundle->flagOf(QStringLiteral("app.feature.show_discount_label"), false);

  const QList<Plan> all = sources_.plans ? sources_.plans->plans() : QList<Plan>{};
  packs_.clear();
  members_.clear();
  for (const Plan& plan : all) (plan.kind == PlanKind::partner ? members_ : packs_).append(plan);
  // Done before the split below, so the current plan also leads its own category.
  packs_ = currentPlanFirst(packs_, viewer_.planId);

  QList<Plan> subscription, lifetime;
  for (const Plan& plan : packs_) (PlanPrices::isLifetime(plan) ? lifetime : subscription).append(plan);
  // The counts must be set before packTab() is called, since it reads them: with 0 subscription
  // and 3 lifetime packs it returns 1 whatever packTab_ holds, and the lifetime list goes to the
  // cards.
  subscriptionCount_ = int(subscription.size());
  lifetimeCount_ = int(lifetime.size());
  packCards_->setPlans(packTab() == 1 ? std::move(lifetime) : std::move(subscription), viewer_);
  memberCards_->setPlans(members_, viewer_);

  delisted_ = false;
  delistedName_.clear();
  // Only a loaded catalogue can show that a plan is absent; during a load or after an error, a
  // plan not yet fetched would look withdrawn. Ids below 1 count as no plan.
  if (sources_.plans && sources_.plans->status() == PageState::loaded && user && user->planId.value_or(0) >= 1 &&
      !find(*user->planId)) {
    delisted_ = true;
    const auto sub = sources_.users->subscription();
    if (sub && sub->plan) delistedName_ = sub->plan->name;
  }
  emit changed();
}

QVariantList PlansPage::stats(qint64 planId, int period) const {
  const std::optional<Plan> plan = find(planId);
  if (!plan || period < 0 || period > int(PeriodKey::forever_)) return {};
  return PlanCardView::stats(*plan, PeriodKey(period));
}

std::optional<Plan> PlansPage::find(qint64 id) const {
  return sources_.plans ? sources_.plans->findPlan(id) : std::nullopt;
}

void PlansPage::selectKind(int kind) {
  if ((kind != 0 && kind != 1) || kind == kind_) return;
  kind_ = kind;
  emit changed();
}

// Needs a rebuild, unlike selectKind(), because packCards_ holds one category at a time while each
// kind has its own model.
void PlansPage::selectPackTab(int tab) {
  if ((tab != 0 && tab != 1) || tab == packTab_) return;
  packTab_ = tab;
  rebuild();
}

qint64 PlansPage::expandedPlan(const QString& listKey) const {
  return sources_.plans ? sources_.plans->expandedPlan(listKey) : -1;
}

void PlansPage::toggle(const QString& listKey, qint64 planId) {
  if (!sources_.plans) return;
  // -1 stands for no open card: with 7 open, toggling 7 stores -1, and toggling 9 stores 9 in its
  // place.
  sources_.plans->setExpandedPlan(listKey, sources_.plans->expandedPlan(listKey) == planId ? -1 : planId);
}

void PlansPage::reload() {
  if (sources_.plans) sources_.plans->reloadPlans();
}

void PlansPage::buy(qint64 planId, int period) { detachTask(buyTask(planId, period), QStringLiteral("plan purchase")); }

// Runs one purchase at a time: a call made while busyPlanId_ is set ends without effect, as does
// one for an unknown plan or a period without a price.
QCoro::Task<void> PlansPage::buyTask(qint64 planId, int period) {
  if (busyPlanId_ >= 0 || period < 0 || period > int(PeriodKey::forever_)) co_return;
  const std::optional<Plan> plan = find(planId);
  if (!plan) co_return;
  const PriceMap prices = PlanCardView::prices(*plan);
  const std::optional<qint64> price = PlanPrices::priceIn(prices, PeriodKey(period));
  if (!price) co_return;
  // The current plan that cannot be renewed has no action on its card.
  if (plan->renew == 0 && viewer_.planId == plan->id) co_return;
  // The page may be destroyed while the purchase is awaited, so its members are touched afterwards
  // only if this pointer is still set.
  QPointer<PlansPage> self(this);
  busyPlanId_ = planId;
  emit busyChanged();
  // Held back until the busy id is cleared, so the cards are released before the error appears; it
  // is shown even when the page is gone.
  std::exception_ptr failure;
  try {
    co_await purchase_(*plan, PeriodKey(period), *price);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    busyPlanId_ = -1;
    emit busyChanged();
  }
  if (failure) StoreFeedback::showError(failure);
}

void PlansPage::openHelp() {
  const bool store = StoreController::isStoreChannel();
  const auto sub = sources_.users ? sources_.users->subscription() : nullptr;
  const auto site = sources_.site ? sources_.site->config() : nullptr;
  const QVariantList items = PlansHelp::items(store, sub && sub->renewOrderEventId == 1, site && site->surplusEnable,
                                              !members_.isEmpty());
  const SheetOptions options{StoreFeedback::text("plans.help.title"), true};
  // The values go in as parameters, which the coroutine keeps in its own frame; captures would die
  // with the temporary lambda at the end of this statement, while the sheet may still be open.
  detachTask(
      [](QVariantList items, SheetOptions options) -> QCoro::Task<void> {
        QVariantMap properties;
        properties.insert(QString::fromLatin1("items"), items);
        co_await UiHost::instance().sheet(QString::fromLatin1(PlansHelp::kUrl), properties, options);
      }(items, options),
      QStringLiteral("plans help"));
}

void PlansPage::openRedeem() { detachTask(GiftcardSheet::show(), QStringLiteral("gift card")); }

QVariantMap PlansPage::discountSummary() const {
  const auto user = sources_.users ? sources_.users->user() : nullptr;
  QVariantMap summary{{QStringLiteral("total"), discountTotal()}};
  if (!user) return summary;
  summary.insert(QStringLiteral("personal"), user->discount);
  summary.insert(QStringLiteral("membership"), user->planBenefitDiscount);
  summary.insert(QStringLiteral("fromMembership"), user->planBenefitDiscount >= 1);
  // Without a promoter plan, 0 stands in and picks the first partner gradient, so both colours are
  // set whenever there is a user.
  const qint64 promoterPlan = user->promoterPlanId.value_or(0);
  const auto colours = PlanStyle::gradientFor(promoterPlan, true);
  summary.insert(QStringLiteral("accent"), colours.first);
  summary.insert(QStringLiteral("accentEnd"), colours.second);
  if (user->promoterPlanId)
    if (const auto plan = find(*user->promoterPlanId)) summary.insert(QStringLiteral("membershipFrom"), plan->name);
  return summary;
}

void PlansPage::openDiscount() {
  const SheetOptions options{StoreFeedback::text("plans.discount.title"), true};
  detachTask(
      [](QVariantMap summary, SheetOptions options) -> QCoro::Task<void> {
        QVariantMap properties;
        properties.insert(QString::fromLatin1("summary"), summary);
        co_await UiHost::instance().sheet(QString::fromLatin1("qrc:/store/qml/DiscountSummary.qml"), properties, options);
      }(discountSummary(), options),
      QStringLiteral("discount summary"));
}

// Sets kind and category first, since rebuild() fills packCards_ from them and the card is then
// looked up there. A request that matches no plan or card is not cleared.
void PlansPage::onFocusRequest() {
  if (!sources_.plans) return;
  const qint64 id = sources_.plans->focusRequest();
  const std::optional<Plan> plan = id >= 0 ? find(id) : std::nullopt;
  if (!plan) return;
  const bool partner = plan->kind == PlanKind::partner;
  kind_ = partner ? 1 : 0;
  if (!partner) packTab_ = PlanPrices::isLifetime(*plan) ? 1 : 0;
  rebuild();
  const QString listKey = partner ? kPartnerList : packListKey();
  if (!(partner ? memberCards_ : packCards_)->contains(id)) return;
  sources_.plans->setExpandedPlan(listKey, id);
  // Cleared at once, so that a later request for the same plan is answered again.
  sources_.plans->setFocusRequest(-1);
  emit revealRequested(id, listKey, 0.1);
}

}  // namespace vosk
