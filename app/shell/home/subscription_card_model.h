#pragma once
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "app/shell/home/subscription_actions.h"

namespace vosk {

class UserService;
struct Subscription;
struct UserInfo;

// The subscription card of the home page: which form it takes (skeleton while the first load
// runs, empty, expired, active), the figures and texts of that form in the current language,
// and the actions it starts. Rebuilt from the user service's subscription, account record and
// loading flag whenever one of them (or the language) changes.
class SubscriptionCardModel : public QObject {
  Q_OBJECT
  // The tab shell's controller (anything with an invokable changeTab(int)).
  Q_PROPERTY(QObject* tabs READ tabs WRITE setTabs NOTIFY tabsChanged)
  Q_PROPERTY(QString form READ form NOTIFY changed)  // "skeleton", "empty", "expired", "active"
  Q_PROPERTY(QString planName READ planName NOTIFY changed)
  Q_PROPERTY(bool renewable READ renewable NOTIFY changed)
  Q_PROPERTY(QString expiredBody READ expiredBody NOTIFY changed)
  Q_PROPERTY(bool limited READ limited NOTIFY changed)
  Q_PROPERTY(bool depleted READ depleted NOTIFY changed)
  Q_PROPERTY(double remainingFraction READ remainingFraction NOTIFY changed)
  Q_PROPERTY(QString barRole READ barRole NOTIFY changed)
  Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
  Q_PROPERTY(QString remainingOfText READ remainingOfText NOTIFY changed)
  Q_PROPERTY(QString usedPctText READ usedPctText NOTIFY changed)
  Q_PROPERTY(QString expiryText READ expiryText NOTIFY changed)
  Q_PROPERTY(bool warn READ warn NOTIFY changed)
  Q_PROPERTY(QString resetLine READ resetLine NOTIFY changed)
  Q_PROPERTY(bool storeSubscription READ storeSubscription NOTIFY changed)
  Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
  Q_PROPERTY(bool actionOpensPlans READ actionOpensPlans NOTIFY changed)
  Q_PROPERTY(qint64 expiry READ expiry NOTIFY changed)  // the subscription's own, 0 when none

 public:
  explicit SubscriptionCardModel(QObject* parent = nullptr);
  ~SubscriptionCardModel() override;

  // Follows a user service (the registered one when created from QML).
  void attach(UserService* user);
  // Sets the inputs directly (the attached service, if any, is dropped).
  void setInputs(std::shared_ptr<const Subscription> subscription, std::shared_ptr<const UserInfo> user,
                 bool loading);
  // Replaces the services the actions use (the container's by default).
  void setPorts(SubscriptionActions::Ports ports);

  QObject* tabs() const { return tabs_; }
  void setTabs(QObject* tabs);

  QString form() const { return form_; }
  QString planName() const;
  bool renewable() const;
  QString expiredBody() const;
  bool limited() const;
  bool depleted() const;
  double remainingFraction() const;
  QString barRole() const;
  QString remainingText() const;
  QString remainingOfText() const;
  QString usedPctText() const;
  QString expiryText() const;
  bool warn() const { return warn_; }
  QString resetLine() const;
  bool storeSubscription() const;
  bool autoRenewing() const;
  QString actionLabel() const;
  bool actionOpensPlans() const;
  qint64 expiry() const;
  std::shared_ptr<const Subscription> subscription() const { return subscription_; }

  // The countdown strip's text for the seconds left; empty once less than a second is left.
  Q_INVOKABLE QString countdownText(qint64 secondsLeft) const;

  // Every action runs through the application-wide tap guard: one per frame.
  Q_INVOKABLE void openPlans();
  Q_INVOKABLE void renew();
  Q_INVOKABLE void renewShort();
  Q_INVOKABLE void showDepletedOptions();
  // The card's action: the renewal, or the plans tab for a plan that cannot be renewed.
  Q_INVOKABLE void runAction();

 signals:
  void changed();
  void tabsChanged();

 private:
  void pull();
  void rebuild();
  SubscriptionActions::Ports ports() const;

  QPointer<UserService> user_;
  QPointer<QObject> tabs_;
  std::optional<SubscriptionActions::Ports> ports_;
  std::shared_ptr<const Subscription> subscription_;
  std::shared_ptr<const UserInfo> account_;
  bool loading_ = false;
  QString form_ = QStringLiteral("empty");
  std::optional<qint64> effectiveExpiry_;
  bool warn_ = false;
};

}  // namespace vosk
