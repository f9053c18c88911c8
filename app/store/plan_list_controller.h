#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <optional>

#include "app/service/models/plan.h"
#include "app/shell/common/paged_list_controller.h"
#include "app/shell/home/plan_catalog.h"

namespace vosk {

class PlanApi;

// The plan catalogue of the purchase channel, sorted by `sort`. Loads on first use (the
// subscription card's lookups, the plans tab) and again whenever an input of the channel changes
// (the region's mainland flag, partner force-direct, store-sells-nothing) once it was loaded.
// Also the subscription card's plan lookup (PlanCatalog).
class PlanListController : public PagedListController, public PlanCatalog {
  Q_OBJECT
  Q_PROPERTY(int planCount READ planCount NOTIFY plansChanged)
  // A plan id the plans page should bring into view; -1 for none.
  Q_PROPERTY(qint64 focusRequest READ focusRequest WRITE setFocusRequest NOTIFY focusRequestChanged)
  // The plan whose card blinks; never cleared, so the same plan again does not blink again.
  Q_PROPERTY(qint64 pulsePlanId READ pulsePlanId WRITE setPulsePlanId NOTIFY pulsePlanIdChanged)

 public:
  explicit PlanListController(PlanApi* api, QObject* parent = nullptr);

  QList<Plan> plans() const override { return plans_; }
  int planCount() const { return int(plans_.size()); }
  QList<Plan> plansOfKind(PlanKind kind) const;
  std::optional<Plan> findPlan(qint64 id) const { return find(id); }

  // Never fails: loading, then loaded; a failure keeps loaded plans (with an error toast) or
  // moves a first load to the error state.
  QCoro::Task<void> load() override;
  Q_INVOKABLE void reloadPlans();
  // Asks the plans page to show a plan: one reload when it is missing; false when it is still
  // missing (the request is left as it was).
  QCoro::Task<bool> selectPlan(qint64 id);

  qint64 focusRequest() const { return focusRequest_; }
  void setFocusRequest(qint64 id);
  qint64 pulsePlanId() const { return pulsePlanId_; }
  void setPulsePlanId(qint64 id);

  // The one open card of each plan list ("partner", "pack-subscription", "pack-lifetime"); -1
  // for none. Kept here so the choice survives page rebuilds and tab switches.
  Q_INVOKABLE qint64 expandedPlan(const QString& listKey) const { return expanded_.value(listKey, -1); }
  Q_INVOKABLE void setExpandedPlan(const QString& listKey, qint64 id);

  // Follows the channel's inputs (the region service when registered, the two store flags).
  void watchChannel();

 signals:
  void plansChanged();
  void focusRequestChanged();
  void pulsePlanIdChanged();
  void expandedChanged();

 protected:
  QCoro::Task<void> fetch() override;

 private:
  PlanApi* api_;
  QList<Plan> plans_;
  qint64 focusRequest_ = -1;
  qint64 pulsePlanId_ = -1;
  QHash<QString, qint64> expanded_;
};

}  // namespace vosk
