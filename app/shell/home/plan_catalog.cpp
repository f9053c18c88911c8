/*
 * Finds the first plan with a given id in the current list, or nothing.
 */
#include "app/shell/home/plan_catalog.h"

namespace vosk {

std::optional<Plan> PlanCatalog::find(qint64 id) const {
  for (const Plan& plan : plans())
    if (plan.id == id) return plan;
  return std::nullopt;
}

}  // namespace vosk
