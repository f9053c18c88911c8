#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include "app/service/models/plan.h"
#include "app/store/plan_card_model.h"
#include "app/store/plan_card_view.h"

namespace vosk {

class AppConfigBundleService;
class PlanListController;
class SiteConfigService;
class UserService;

// The plans tab's state: which kind and which pack category are shown, the cards of each list,
// the withdrawn-plan notice, the discount chip and the header's actions. The catalogue, the
// open card of each list and the pulse live in the plan list controller, so they survive the
// page. Texts stay message keys for the page to translate.
class PlansPage : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* plans READ plansObject CONSTANT)
  Q_PROPERTY(int status READ status NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool hasPlans READ hasPlans NOTIFY changed)
  Q_PROPERTY(bool bothKinds READ bothKinds NOTIFY changed)
  // 0: traffic packs, 1: memberships.
  Q_PROPERTY(int kind READ kind NOTIFY changed)
  Q_PROPERTY(bool showPackTabs READ showPackTabs NOTIFY changed)
  // 0: subscription packs, 1: packs that never expire.
  Q_PROPERTY(int packTab READ packTab NOTIFY changed)
  Q_PROPERTY(int subscriptionCount READ subscriptionCount NOTIFY changed)
  Q_PROPERTY(int lifetimeCount READ lifetimeCount NOTIFY changed)
  Q_PROPERTY(QString packListKey READ packListKey NOTIFY changed)
  // The cards of the shown pack category, and of the memberships.
  Q_PROPERTY(vosk::PlanCardModel* packCards READ packCards CONSTANT)
  Q_PROPERTY(vosk::PlanCardModel* memberCards READ memberCards CONSTANT)
  Q_PROPERTY(bool delisted READ delisted NOTIFY changed)
  Q_PROPERTY(QString delistedName READ delistedName NOTIFY changed)
  Q_PROPERTY(qint64 currentPlanId READ currentPlanId NOTIFY changed)
  Q_PROPERTY(int discountTotal READ discountTotal NOTIFY changed)
  Q_PROPERTY(bool showGiftcard READ showGiftcard NOTIFY changed)
  Q_PROPERTY(qint64 busyPlanId READ busyPlanId NOTIFY busyChanged)
  // Bumped with every change of an open card, for bindings that read expandedPlan().
  Q_PROPERTY(int expandedRevision READ expandedRevision NOTIFY expandedChanged)

 public:
  struct Sources {
    PlanListController* plans = nullptr;
    UserService* users = nullptr;
    SiteConfigService* site = nullptr;
    AppConfigBundleService* bundle = nullptr;
  };
  // Buys a plan for a period at a price; completes when the purchase flow ends.
  using Purchase = std::function<QCoro::Task<void>(Plan, PeriodKey, qint64)>;

  explicit PlansPage(Sources sources, QObject* parent = nullptr);
  void setPurchase(Purchase purchase) { purchase_ = std::move(purchase); }

  QObject* plansObject() const;
  int status() const;
  QString errorText() const;
  bool hasPlans() const { return !packs_.isEmpty() || !members_.isEmpty(); }
  bool bothKinds() const { return !packs_.isEmpty() && !members_.isEmpty(); }
  int kind() const;
  bool showPackTabs() const { return subscriptionCount_ > 0 && lifetimeCount_ > 0; }
  int packTab() const;
  int subscriptionCount() const { return subscriptionCount_; }
  int lifetimeCount() const { return lifetimeCount_; }
  QString packListKey() const;
  PlanCardModel* packCards() const { return packCards_; }
  PlanCardModel* memberCards() const { return memberCards_; }
  bool delisted() const { return delisted_; }
  QString delistedName() const { return delistedName_; }
  qint64 currentPlanId() const { return viewer_.planId.value_or(-1); }
  int discountTotal() const;
  bool showGiftcard() const;
  qint64 busyPlanId() const { return busyPlanId_; }
  int expandedRevision() const { return expandedRevision_; }

  // The packs with the account's current plan moved to the front.
  static QList<Plan> currentPlanFirst(QList<Plan> packs, std::optional<qint64> planId);

  Q_INVOKABLE void selectKind(int kind);
  Q_INVOKABLE void selectPackTab(int tab);
  // Opens a card, or closes it when it was the open one of its list.
  Q_INVOKABLE void toggle(const QString& listKey, qint64 planId);
  Q_INVOKABLE qint64 expandedPlan(const QString& listKey) const;
  Q_INVOKABLE void reload();
  Q_INVOKABLE void buy(qint64 planId, int period);
  // The figures of an open card for one period (built when a card shows them, not with the list).
  Q_INVOKABLE QVariantList stats(qint64 planId, int period) const;
  QCoro::Task<void> buyTask(qint64 planId, int period);
  Q_INVOKABLE void openHelp();
  Q_INVOKABLE void openRedeem();
  Q_INVOKABLE void openDiscount();
  // The discount sheet's content: total, personal, membership, membershipFrom, fromMembership.
  Q_INVOKABLE QVariantMap discountSummary() const;
  // Answers the list controller's focus request: kind, category and open card; then asks the
  // page to bring the card into view.
  void onFocusRequest();

 signals:
  void changed();
  void busyChanged();
  void expandedChanged();
  // The page scrolls the card into view and then pulses it.
  void revealRequested(qint64 planId, const QString& listKey, double alignment);

 private:
  void rebuild();
  std::optional<Plan> find(qint64 id) const;

  Sources sources_;
  Purchase purchase_;
  PlanViewer viewer_;
  QList<Plan> packs_;
  QList<Plan> members_;
  PlanCardModel* packCards_ = new PlanCardModel(this);
  PlanCardModel* memberCards_ = new PlanCardModel(this);
  int subscriptionCount_ = 0;
  int lifetimeCount_ = 0;
  int kind_ = 0;
  int packTab_ = 0;
  bool delisted_ = false;
  QString delistedName_;
  qint64 busyPlanId_ = -1;
  int expandedRevision_ = 0;
};

}  // namespace vosk
