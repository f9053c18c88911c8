/*
 * Holds one order sheet's figures and promotion code. A preview, once there is one, supplies
 * subtotal, adjustments and total; until then the list price stands in. start() and removePromo()
 * load a preview without a code, while applyPromoTask() loads one priced with the typed code and
 * stores coupon_ together with it. placeOrderTask() sends plan, period and coupon_, not the
 * amounts shown. The sheet can be destroyed during an await, so each coroutine holds a QPointer to
 * it and tests that before touching a member.
 */
#include "app/store/plan_checkout_sheet.h"

#include <QPointer>
#include <QRegularExpression>

#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/service/data/order_repository.h"
#include "app/service/transport/api_errors.h"
#include "app/store/order_breakdown.h"
#include "app/store/order_placement.h"
#include "app/store/plan_style.h"
#include "app/store/store_controller.h"
#include "app/store/store_feedback.h"

namespace vosk {

PlanCheckoutSheet::PlanCheckoutSheet(OrderRepository* repository, Plan plan, PeriodKey period, qint64 price, QColor accent,
                                     std::optional<OrderPreview> preview, QObject* parent)
    : SheetModel(parent),
      repository_(repository),
      plan_(std::move(plan)),
      period_(period),
      price_(price),
      accent_(accent),
      preview_(std::move(preview)) {}

QString PlanCheckoutSheet::periodLabel() const {
  // Forever is the one period whose wording depends on the plan kind; the others share the label
  // of their PeriodOption.
  if (period_ == PeriodKey::forever_)
    return TextLookup::text(plan_.kind == PlanKind::partner ? QStringLiteral("plans.membership.forever")
                                                            : QStringLiteral("plans.pack.forever"));
  return TextLookup::text(QString::fromLatin1(PeriodOption::of(period_).labelKey));
}

QString PlanCheckoutSheet::icon() const { return PlanStyle::iconFor(plan_.id, plan_.kind == PlanKind::partner); }
QColor PlanCheckoutSheet::accentEnd() const { return PlanStyle::gradientFor(plan_.id, plan_.kind == PlanKind::partner).second; }

bool PlanCheckoutSheet::showPromo() const { return plan_.kind == PlanKind::pack && !StoreController::isStoreChannel(); }

qint64 PlanCheckoutSheet::subtotal() const {
  // Subtotal and total fall back separately, so a preview that lacks one amount still supplies the
  // other.
  return preview_ && preview_->originalAmount ? *preview_->originalAmount : price_;
}

qint64 PlanCheckoutSheet::total() const { return preview_ && preview_->totalAmount ? *preview_->totalAmount : price_; }

QVariantList PlanCheckoutSheet::adjustmentRows() const {
  QVariantList rows;
  if (!preview_) return rows;
  for (const OrderAdjustment& a : preview_->adjustments()) {
    // The minus sign is added here and the formatter gets a positive amount: -500 becomes "-" and
    // the text for 500.
    const QString value = a.amount < 0 ? QStringLiteral("-") + Format::money(-a.amount) : Format::money(a.amount);
    rows.append(QVariantMap{{QStringLiteral("label"), OrderBreakdown::adjustmentLabel(a)}, {QStringLiteral("value"), value}});
  }
  return rows;
}

bool PlanCheckoutSheet::isValidCode(const QString& code) {
  // Only ASCII letters and digits pass, so a dash or a space inside the code fails. Spaces around
  // it do no harm, as applyPromoTask() trims first.
  static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9]+$"));
  return !code.isEmpty() && code.size() <= kMaxCodeLength && pattern.match(code).hasMatch();
}

void PlanCheckoutSheet::start() {
  if (!preview_) detachTask(loadPreview(), QStringLiteral("order preview"));
}

QCoro::Task<void> PlanCheckoutSheet::loadPreview() {
  QPointer<PlanCheckoutSheet> self(this);
  if (!repository_) co_return;
  try {
    OrderPreview preview = co_await repository_->preview(PeriodOption::priceKeyOf(period_), plan_.id, coupon_);
    // self has to be tested first, because shown() would run on a destroyed object. A reply for a
    // closed sheet is dropped.
    if (!self || !shown()) co_return;
    preview_ = std::move(preview);
    emit previewChanged();
  } catch (...) {
    // The list price stays in use.
  }
}

// promoEditable also depends on coupon_ but is announced by promoChanged alone. Change coupon_
// before calling this, or the field keeps its old state.
void PlanCheckoutSheet::setPromo(std::optional<QString> error, bool busy) {
  promoError_ = error.value_or(QString());
  promoBusy_ = busy;
  emit promoChanged();
}

void PlanCheckoutSheet::applyPromo(const QString& text) { detachTask(applyPromoTask(text), QStringLiteral("promotion code")); }

QCoro::Task<void> PlanCheckoutSheet::applyPromoTask(QString text) {
  QPointer<PlanCheckoutSheet> self(this);
  if (promoBusy_ || coupon_) co_return;
  const QString code = text.trimmed();
  if (code.isEmpty()) {
    setPromo(StoreFeedback::text("plans.checkout.promo.empty"), false);
    co_return;
  }
  if (!isValidCode(code)) {
    setPromo(StoreFeedback::text("plans.checkout.promo.invalid"), false);
    co_return;
  }
  // Clears the last error and locks the field during the request. Both the success and the failure
  // path unlock it if the sheet is still shown.
  setPromo(std::nullopt, true);
  try {
    // Thrown so that the handler below unlocks the field and reports it like a failed request.
    if (!repository_) throw std::runtime_error("no order repository");
    OrderPreview preview = co_await repository_->preview(PeriodOption::priceKeyOf(period_), plan_.id, code);
    if (!self || !shown()) co_return;
    // The service's spelling of the code wins over the typed one. It must be read before preview
    // is moved from.
    coupon_ = preview.couponCode.value_or(code);
    preview_ = std::move(preview);
    emit previewChanged();
    emit couponChanged();
    setPromo(std::nullopt, false);
    StoreFeedback::success("plans.checkout.promo.applied");
  } catch (...) {
    if (!self || !shown()) co_return;
    const QString message = ApiErrors::messageOf(std::current_exception());
    coupon_.reset();
    emit couponChanged();
    setPromo(message, false);
  }
}

void PlanCheckoutSheet::removePromo() {
  coupon_.reset();
  emit couponChanged();
  setPromo(std::nullopt, false);
  // A counter rather than a flag, so that every removal is a change the field can react to.
  ++clearField_;
  emit clearFieldChanged();
  detachTask(loadPreview(), QStringLiteral("order preview"));
}

void PlanCheckoutSheet::setPlacing(bool value) {
  if (value == placing_) return;
  placing_ = value;
  emit placingChanged();
  setBusy(value);
}

void PlanCheckoutSheet::placeOrder() { detachTask(placeOrderTask(), QStringLiteral("order placement")); }

QCoro::Task<void> PlanCheckoutSheet::placeOrderTask() {
  QPointer<PlanCheckoutSheet> self(this);
  // placing_ is set before the first await, so a second tap cannot place a second order.
  if (placing_) co_return;
  setPlacing(true);
  OrderPlacement::Request request;
  request.planId = plan_.id;
  request.coupon = coupon_;
  request.period = PeriodOption::priceKeyOf(period_);
  OrderPlacement::Sheet sheet;
  // The callbacks capture the QPointer, not this, and stay harmless if they are called after the
  // sheet is gone.
  sheet.shown = [self] { return self && self->shown(); };
  sheet.close = [self] {
    if (self) self->closeSheet();
  };
  co_await OrderPlacement::run(repository_, std::move(request), std::move(sheet));
  // Only a sheet that is still shown is unlocked for another try.
  if (self && shown()) setPlacing(false);
}

}  // namespace vosk
