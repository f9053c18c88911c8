#pragma once
#include <QColor>
#include <QCoro/QCoroTask>
#include <QVariantList>
#include <optional>

#include "app/service/models/order_preview.h"
#include "app/service/models/plan.h"
#include "app/store/period_key.h"
#include "app/store/sheet_model.h"

namespace vosk {

class OrderRepository;

// The order preview sheet of a plan and period: the list price, every adjustment the service
// applies and the total, a promotion code for pack plans (outside the store channel), and the
// placing of the order. The coupon that is saved with the order is the one of the current
// preview, not the text of the field.
class PlanCheckoutSheet : public SheetModel {
  Q_OBJECT
  Q_PROPERTY(QString planName READ planName CONSTANT)
  Q_PROPERTY(QString periodLabel READ periodLabel CONSTANT)
  Q_PROPERTY(QString icon READ icon CONSTANT)
  Q_PROPERTY(QColor accent READ accent CONSTANT)
  Q_PROPERTY(QColor accentEnd READ accentEnd CONSTANT)
  Q_PROPERTY(bool showPromo READ showPromo CONSTANT)
  Q_PROPERTY(qint64 subtotal READ subtotal NOTIFY previewChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY previewChanged)
  // [{label, value (signed money text)}], in reply order.
  Q_PROPERTY(QVariantList adjustments READ adjustmentRows NOTIFY previewChanged)
  Q_PROPERTY(QString coupon READ couponText NOTIFY couponChanged)
  Q_PROPERTY(QString promoError READ promoError NOTIFY promoChanged)
  Q_PROPERTY(bool promoBusy READ promoBusy NOTIFY promoChanged)
  Q_PROPERTY(bool placing READ placing NOTIFY placingChanged)
  // The field takes text only while no code is applied and none is being applied.
  Q_PROPERTY(bool promoEditable READ promoEditable NOTIFY promoChanged)
  // Bumped when the field must be emptied (after the code was removed).
  Q_PROPERTY(int clearField READ clearField NOTIFY clearFieldChanged)

 public:
  static constexpr const char* kUrl = "qrc:/store/qml/PlanCheckoutSheet.qml";
  static constexpr int kMaxCodeLength = 64;

  PlanCheckoutSheet(OrderRepository* repository, Plan plan, PeriodKey period, qint64 price, QColor accent,
                    std::optional<OrderPreview> preview, QObject* parent = nullptr);

  QString planName() const { return plan_.name; }
  QString periodLabel() const;
  QString icon() const;
  QColor accent() const { return accent_; }
  QColor accentEnd() const;
  bool showPromo() const;
  qint64 subtotal() const;
  qint64 total() const;
  QVariantList adjustmentRows() const;
  std::optional<QString> coupon() const { return coupon_; }
  QString couponText() const { return coupon_.value_or(QString()); }
  QString promoError() const { return promoError_; }
  bool promoBusy() const { return promoBusy_; }
  bool placing() const { return placing_; }
  bool promoEditable() const { return !coupon_ && !promoBusy_; }
  int clearField() const { return clearField_; }
  const std::optional<OrderPreview>& preview() const { return preview_; }

  // Letters and digits only, 1 to 64 of them (the rule of every code the user types).
  static bool isValidCode(const QString& code);

  // The sheet's start: one preview without a code when the flow brought none.
  void start();
  Q_INVOKABLE void applyPromo(const QString& text);
  Q_INVOKABLE void removePromo();
  Q_INVOKABLE void placeOrder();
  QCoro::Task<void> loadPreview();
  QCoro::Task<void> applyPromoTask(QString text);
  QCoro::Task<void> placeOrderTask();

 signals:
  void previewChanged();
  void couponChanged();
  void promoChanged();
  void placingChanged();
  void clearFieldChanged();

 private:
  void setPromo(std::optional<QString> error, bool busy);
  void setPlacing(bool value);

  OrderRepository* repository_;
  Plan plan_;
  PeriodKey period_;
  qint64 price_;
  QColor accent_;
  std::optional<OrderPreview> preview_;
  std::optional<QString> coupon_;
  QString promoError_;
  bool promoBusy_ = false;
  bool placing_ = false;
  int clearField_ = 0;
};

}  // namespace vosk
