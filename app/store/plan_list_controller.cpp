/*
 * Fetches the purchase channel's plans, keeps them sorted in plans_ and remembers which plan the
 * page should show, blink or hold open. load() hands over to the base class's reload(), and
 * fetch() does the work. plans_ is replaced only after the whole reply is parsed, so a failed
 * request leaves the former list in place.
 */
#include "app/store/plan_list_controller.h"

#include <algorithm>

#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/service/data/plan_api.h"
#include "app/service/models/api_response.h"
#include "app/store/store_controller.h"
#include "app/vpn/region_service.h"

namespace vosk {

PlanListController::PlanListController(PlanApi* api, QObject* parent) : PagedListController(parent), api_(api) {}

QList<Plan> PlanListController::plansOfKind(PlanKind kind) const {
  QList<Plan> out;
  for (const Plan& plan : plans_)
    if (plan.kind == kind) out.append(plan);
  return out;
}

QCoro::Task<void> PlanListController::load() { return reload(); }

void PlanListController::reloadPlans() { detachTask(load(), QStringLiteral("plan list load")); }

QCoro::Task<void> PlanListController::fetch() {
  if (!api_) throw std::runtime_error("the plan catalogue is not available");
  QPointer<PlanListController> self(this);
  // Read before the await, so the filter below fits the channel that was asked for even if the
  // channel changes meanwhile.
  const bool store = StoreController::isStoreChannel();
  const Json body = co_await api_->fetch(StoreController::channelName());
  if (!self) co_return;
  QList<Plan> plans = ApiResponse::records<Plan>(ApiResponse::dataList(body), &Plan::fromJson);
  if (store) plans.removeIf([](const Plan& p) { return p.kind == PlanKind::partner; });
  // Stable, so plans with an equal sort value keep their order from the reply.
  std::stable_sort(plans.begin(), plans.end(), [](const Plan& a, const Plan& b) { return a.sort < b.sort; });
  plans_ = std::move(plans);
  emit plansChanged();
}

QCoro::Task<bool> PlanListController::selectPlan(qint64 id) {
  QPointer<PlanListController> self(this);
  if (!find(id)) {
    co_await load();
    if (!self || !find(id)) co_return false;
  }
  setFocusRequest(id);
  co_return true;
}

void PlanListController::setFocusRequest(qint64 id) {
  if (id == focusRequest_) return;
  focusRequest_ = id;
  emit focusRequestChanged();
}

void PlanListController::setPulsePlanId(qint64 id) {
  if (id == pulsePlanId_) return;
  pulsePlanId_ = id;
  emit pulsePlanIdChanged();
}

void PlanListController::setExpandedPlan(const QString& listKey, qint64 id) {
  // An unknown list reads as -1, so closing a list that has no open card emits nothing.
  if (expandedPlan(listKey) == id) return;
  expanded_.insert(listKey, id);
  emit expandedChanged();
}

// Call this once, after the region service is registered: it is looked up only here, and a second
// call would double every reload.
void PlanListController::watchChannel() {
  const auto reloadIfUsed = [this] {
    // A list that was never loaded is left alone; its first load reads the channel as it is then.
    if (status() != PageState::idle) reloadPlans();
  };
  if (auto* regions = ServiceRegistry::instance().find<RegionService>())
    connect(regions, &RegionService::isCnChanged, this, reloadIfUsed);
  connect(&StoreController::flags(), &StoreChannelFlags::partnerForceDirectChanged, this, reloadIfUsed);
  connect(&StoreController::flags(), &StoreChannelFlags::storeSellsNothingChanged, this, reloadIfUsed);
}

}  // namespace vosk
