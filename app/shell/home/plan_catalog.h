#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "app/service/models/plan.h"

namespace vosk {

// The plans of the sales channel as the plans screen keeps them. The subscription card only
// looks a plan up and, when it is missing, asks for one reload.
class PlanCatalog {
 public:
  virtual ~PlanCatalog() = default;
  virtual QList<Plan> plans() const = 0;
  // Reloads the list; never fails (a failure stays with the catalogue).
  virtual QCoro::Task<void> load() = 0;
  // Asks the plans tab to bring a plan into view (the invite screen's membership offers, after
  // switching to that tab); false when the plan is not to be found.
  virtual QCoro::Task<bool> selectPlan(qint64 id) {
    Q_UNUSED(id);
    co_return false;
  }

  std::optional<Plan> find(qint64 id) const;
};

}  // namespace vosk
