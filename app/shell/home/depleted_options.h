#pragma once
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/shell/home/subscription_actions.h"

namespace vosk {

struct Subscription;

// The content of the depleted-subscription sheet: which ways to get data back the plan and
// the channel allow, taken once from the subscription as it was when the sheet opened, and
// what a tap on each starts. Every action that leaves the sheet closes it first.
class DepletedOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool store READ store CONSTANT)
  Q_PROPERTY(bool renewOffered READ renewOffered CONSTANT)
  Q_PROPERTY(bool resetPackOffered READ resetPackOffered CONSTANT)
  Q_PROPERTY(bool newPeriodOffered READ newPeriodOffered CONSTANT)
  Q_PROPERTY(bool newPeriodEnabled READ newPeriodEnabled CONSTANT)
  Q_PROPERTY(bool others READ others CONSTANT)
  // The open sheet (its controller: anything with an invokable dismiss()).
  Q_PROPERTY(QObject* sheet READ sheet WRITE setSheet NOTIFY sheetChanged)

 public:
  static constexpr const char* kSheetUrl = "qrc:/shell/qml/home/DepletedSheet.qml";

  DepletedOptions(std::shared_ptr<const Subscription> subscription, SubscriptionActions::Ports ports,
                  QObject* parent = nullptr);
  ~DepletedOptions() override;

  // HomeController.showDepletedOptions: opens the sheet for the current subscription and
  // returns when it closes; nothing without a subscription.
  static QCoro::Task<void> show(std::shared_ptr<const Subscription> subscription, SubscriptionActions::Ports ports);

  bool store() const { return store_; }
  bool renewOffered() const { return renew_; }
  bool resetPackOffered() const { return resetPack_; }
  bool newPeriodOffered() const { return newPeriod_; }
  bool newPeriodEnabled() const { return newPeriodEnabled_; }
  bool others() const { return renew_ || resetPack_ || newPeriod_; }
  QObject* sheet() const { return sheet_; }
  void setSheet(QObject* sheet);

  // The first-choice tile: buy a new plan, or upgrade with a store subscription.
  Q_INVOKABLE void buyPlan();
  Q_INVOKABLE void renew();
  Q_INVOKABLE void buyResetPack();
  Q_INVOKABLE void startNewPeriod();
  Q_INVOKABLE void openStoreManagement();

 signals:
  void sheetChanged();

 private:
  void closeSheet();

  std::shared_ptr<const Subscription> subscription_;
  SubscriptionActions::Ports ports_;
  QPointer<QObject> sheet_;
  bool store_ = false;
  bool renew_ = false;
  bool resetPack_ = false;
  bool newPeriod_ = false;
  bool newPeriodEnabled_ = false;
};

}  // namespace vosk
