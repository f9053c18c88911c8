#pragma once
#include <QColor>
#include <QCoro/QCoroTask>
#include <QVariantList>

#include "app/service/models/plan.h"
#include "app/store/plan_prices.h"
#include "app/store/sheet_model.h"

namespace vosk {

class OrderRepository;

// The renewal of the user's current plan: its priced periods (as rows when at most two, else a
// compact chooser) and a buy bar for the chosen one, which starts the plan purchase flow and
// closes this sheet right before the order preview opens.
class RenewPeriodSheet : public SheetModel {
  Q_OBJECT
  Q_PROPERTY(QString planName READ planName CONSTANT)
  Q_PROPERTY(QString summary READ summary CONSTANT)
  Q_PROPERTY(QString icon READ icon CONSTANT)
  Q_PROPERTY(QColor accent READ accent CONSTANT)
  Q_PROPERTY(QColor accentEnd READ accentEnd CONSTANT)
  // [{period (int), label, price (money text), selected}].
  Q_PROPERTY(QVariantList periods READ periods NOTIFY selectionChanged)
  Q_PROPERTY(bool compact READ compact CONSTANT)
  Q_PROPERTY(bool hasPrice READ hasPrice NOTIFY selectionChanged)
  Q_PROPERTY(qint64 selectedPrice READ selectedPrice NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY selectionChanged)

 public:
  static constexpr const char* kUrl = "qrc:/store/qml/RenewPeriodSheet.qml";

  using Flow = std::function<QCoro::Task<void>(QColor, PeriodKey, Plan, qint64, std::function<void()>)>;

  explicit RenewPeriodSheet(Plan plan, Flow flow = {}, QObject* parent = nullptr);

  QString planName() const { return plan_.name; }
  QString summary() const;
  QString icon() const;
  QColor accent() const;
  QColor accentEnd() const;
  QVariantList periods() const;
  bool compact() const { return prices_.size() >= 3; }
  bool hasPrice() const { return PlanPrices::priceIn(prices_, selected_).has_value(); }
  qint64 selectedPrice() const { return PlanPrices::priceIn(prices_, selected_).value_or(0); }
  QString selectedLabel() const;
  PeriodKey selected() const { return selected_; }

  // "2 TB" for whole terabytes, else "1536 GB".
  static QString trafficText(qint64 gigabytes);

  Q_INVOKABLE void choose(int period);
  Q_INVOKABLE void buy();
  QCoro::Task<void> buyTask();

 signals:
  void selectionChanged();

 private:
  Plan plan_;
  PriceMap prices_;
  PeriodKey selected_;
  Flow flow_;
};

// The traffic reset of the current plan: the plan's traffic, the reset price, a note, a warning
// when the plan ends within a month, and the purchase (straight to the order, no preview).
class ResetPackSheet : public SheetModel {
  Q_OBJECT
  Q_PROPERTY(QString planName READ planName CONSTANT)
  Q_PROPERTY(QString traffic READ traffic CONSTANT)
  Q_PROPERTY(QString icon READ icon CONSTANT)
  Q_PROPERTY(QColor accent READ accent CONSTANT)
  Q_PROPERTY(QColor accentEnd READ accentEnd CONSTANT)
  Q_PROPERTY(qint64 price READ price CONSTANT)
  Q_PROPERTY(qint64 daysLeft READ daysLeft CONSTANT)
  Q_PROPERTY(bool expiryWarning READ expiryWarning CONSTANT)

 public:
  static constexpr const char* kUrl = "qrc:/store/qml/ResetPackSheet.qml";
  static constexpr const char* kResetPeriod = "reset_price";

  ResetPackSheet(OrderRepository* repository, Plan plan, qint64 daysLeft, QObject* parent = nullptr);

  QString planName() const { return plan_.name; }
  QString traffic() const;
  QString icon() const;
  QColor accent() const;
  QColor accentEnd() const;
  qint64 price() const { return plan_.resetPrice.value_or(0); }
  qint64 daysLeft() const { return daysLeft_; }
  bool expiryWarning() const { return daysLeft_ >= 1 && daysLeft_ <= 30; }

  Q_INVOKABLE void buy();
  QCoro::Task<void> buyTask();

 private:
  OrderRepository* repository_;
  Plan plan_;
  qint64 daysLeft_;
};

}  // namespace vosk
