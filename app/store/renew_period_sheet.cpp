/*
 * Turns a plan into the values that two QML sheets display and runs the purchase each one starts.
 * The renewal sheet computes its price map once, in the constructor, so afterwards only the chosen
 * period changes; the reset sheet buys one fixed period. In both, buy() detaches buyTask(), which
 * sets the busy flag for the length of the wait and then reaches the sheet only through a guarded
 * pointer, since the model can be deleted before the purchase ends.
 */
#include "app/store/renew_period_sheet.h"

#include <QPointer>

#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/store/order_placement.h"
#include "app/store/plan_purchase_flow.h"
#include "app/store/plan_style.h"

namespace vosk {
namespace {

QString lookup(const char* key, const TextLookup::Params& params = {}) { return TextLookup::text(QString::fromLatin1(key), params); }

}  // namespace

RenewPeriodSheet::RenewPeriodSheet(Plan plan, Flow flow, QObject* parent)
    : SheetModel(parent), plan_(std::move(plan)), flow_(std::move(flow)) {
  prices_ = PlanPrices::byPeriod(plan_);
  if (plan_.kind == PlanKind::pack) prices_ = PlanPrices::storeOnly(prices_, plan_.id);
  // Picked from the map as the pack filter left it, so the order of these steps matters.
  selected_ = PlanPrices::defaultPeriod(prices_);
  // An empty flow stands for the normal purchase flow; a caller can pass its own to replace it.
  if (!flow_)
    flow_ = [](QColor accent, PeriodKey period, Plan p, qint64 price, std::function<void()> onProceed) {
      return PlanPurchaseFlow::start(accent, period, std::move(p), price, std::move(onProceed));
    };
}

QString RenewPeriodSheet::trafficText(qint64 gigabytes) {
  // Only exact multiples of 1024 become TB: 2048 gives "2 TB", while 1536 leaves a remainder of
  // 512 and stays "1536 GB".
  if (gigabytes >= 1024 && gigabytes % 1024 == 0) return QString::number(gigabytes / 1024) + QStringLiteral(" TB");
  return QString::number(gigabytes) + QStringLiteral(" GB");
}

QString RenewPeriodSheet::summary() const {
  QStringList parts;
  // A missing or zero limit adds no part; a plan with neither shows its name instead of an empty
  // line.
  if (plan_.transferEnable.value_or(0) > 0)
    parts << trafficText(*plan_.transferEnable) + QLatin1Char('/') + lookup("plans.renew.perMonth");
  if (plan_.deviceLimit.value_or(0) > 0)
    parts << lookup("plans.renew.devices", {{QStringLiteral("n"), QString::number(*plan_.deviceLimit)}});
  return parts.isEmpty() ? plan_.name : parts.join(QStringLiteral(" · "));
}

QString RenewPeriodSheet::icon() const { return PlanStyle::iconFor(plan_.id, plan_.kind == PlanKind::partner); }
QColor RenewPeriodSheet::accent() const { return PlanStyle::gradientFor(plan_.id, plan_.kind == PlanKind::partner).first; }
QColor RenewPeriodSheet::accentEnd() const { return PlanStyle::gradientFor(plan_.id, plan_.kind == PlanKind::partner).second; }

QVariantList RenewPeriodSheet::periods() const {
  QVariantList rows;
  for (const auto& [period, price] : prices_)
    rows.append(QVariantMap{{QStringLiteral("period"), int(period)},
                            {QStringLiteral("label"), TextLookup::text(QString::fromLatin1(PeriodOption::of(period).labelKey))},
                            {QStringLiteral("price"), Format::money(price)},
                            {QStringLiteral("selected"), period == selected_}});
  return rows;
}

QString RenewPeriodSheet::selectedLabel() const {
  return TextLookup::text(QString::fromLatin1(PeriodOption::of(selected_).labelKey));
}

void RenewPeriodSheet::choose(int period) {
  // The number comes from outside, so its range is checked before the cast to the enum. A period
  // in range still needs a price in the map, else the selection stays as it was.
  if (period < 0 || period > int(PeriodKey::forever_)) return;
  const auto key = PeriodKey(period);
  if (!PlanPrices::priceIn(prices_, key) || key == selected_) return;
  selected_ = key;
  emit selectionChanged();
}

void RenewPeriodSheet::buy() { detachTask(buyTask(), QStringLiteral("plan renewal")); }

QCoro::Task<void> RenewPeriodSheet::buyTask() {
  QPointer<RenewPeriodSheet> self(this);
  const std::optional<qint64> price = PlanPrices::priceIn(prices_, selected_);
  // A second press during a purchase, or a selection without a price, ends here before busy is
  // set.
  if (busy() || !price) co_return;
  setBusy(true);
  std::exception_ptr failure;
  try {
    // Built before the wait: a closure made inside a co_await expression is destroyed twice by
    // this compiler.
    std::function<void()> closeThis = [self] {
      if (self) self->closeSheet();
    };
    QCoro::Task<void> flow = flow_(accent(), selected_, plan_, *price, std::move(closeThis));
    co_await std::move(flow);
  } catch (...) {
    failure = std::current_exception();
  }
  // self is tested first because shown() reads a member, and the model may be gone by now. A
  // closed sheet stays busy, so it starts no second purchase.
  if (self && shown()) setBusy(false);
  // Held back until here so that busy is cleared before the failure goes on to whoever awaits the
  // task.
  if (failure) std::rethrow_exception(failure);
}

ResetPackSheet::ResetPackSheet(OrderRepository* repository, Plan plan, qint64 daysLeft, QObject* parent)
    : SheetModel(parent), repository_(repository), plan_(std::move(plan)), daysLeft_(daysLeft) {}

QString ResetPackSheet::traffic() const {
  // A missing, zero or negative allowance reads as unlimited.
  if (plan_.transferEnable.value_or(0) < 1) return lookup("plans.stat.unlimited");
  return RenewPeriodSheet::trafficText(*plan_.transferEnable);
}

QString ResetPackSheet::icon() const { return PlanStyle::iconFor(plan_.id, plan_.kind == PlanKind::partner); }
QColor ResetPackSheet::accent() const { return PlanStyle::gradientFor(plan_.id, plan_.kind == PlanKind::partner).first; }
QColor ResetPackSheet::accentEnd() const { return PlanStyle::gradientFor(plan_.id, plan_.kind == PlanKind::partner).second; }

void ResetPackSheet::buy() { detachTask(buyTask(), QStringLiteral("reset package")); }

QCoro::Task<void> ResetPackSheet::buyTask() {
  QPointer<ResetPackSheet> self(this);
  if (busy()) co_return;
  setBusy(true);
  OrderPlacement::Request request;
  request.planId = plan_.id;
  request.period = QString::fromLatin1(kResetPeriod);
  OrderPlacement::Sheet sheet;
  // Both callbacks use the guarded pointer because the order can outlast the sheet: once the model
  // is gone, shown answers false and close does nothing.
  sheet.shown = [self] { return self && self->shown(); };
  sheet.close = [self] {
    if (self) self->closeSheet();
  };
  co_await OrderPlacement::run(repository_, std::move(request), std::move(sheet));
  if (self && shown()) setBusy(false);
}

}  // namespace vosk
