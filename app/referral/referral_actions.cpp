/*
 * Carries out the jumps that the referral screens offer: to a tab, the top-up sheet, a notice or a
 * partner plan. Services are looked up at the moment of use, and a missing one makes its step do
 * nothing. Actions that first change the screen wait a short delay before they open or select
 * something on it.
 */
#include "app/referral/referral_actions.h"

#include <QPointer>

#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/notice_service.h"
#include "app/shell/frame/app_navigator.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/home/notice_dialogs.h"
#include "app/shell/home/plan_catalog.h"
#include "app/shell/home/purchase_sheets.h"
#include "app/shell/home/shell_tab_controller.h"

namespace vosk {
namespace {

// Returns a copy, which stays valid when a refresh replaces the list.
std::optional<Notice> findNotice(NoticeService* notices, qint64 id) {
  for (const Notice& n : notices->notices())
    if (n.id == id) return n;
  return std::nullopt;
}

}  // namespace

void ReferralActions::jumpTo(int tab) {
  if (auto* tabs = ServiceRegistry::instance().find<ShellTabController>()) tabs->changeTab(tab);
  UiHost& ui = UiHost::instance();
  // Back to the shell; a stack that does not hold it ends where popping stops.
  for (int guard = 0; guard < 32 && ui.currentRoute() != AppRoutes::kShell; ++guard) {
    const QString before = ui.currentRoute();
    ui.pop();
    if (ui.currentRoute() == before) break;
  }
}

QCoro::Task<void> ReferralActions::openTopUp() {
  jumpTo(ShellTabController::kProfile);
  co_await Clock::instance().sleep(kTopUpDelayMs);
  // Looked up after the delay, so no pointer is held across the wait.
  if (auto* sheets = ServiceRegistry::instance().find<PurchaseSheets>()) co_await sheets->showTopUp();
}

QCoro::Task<void> ReferralActions::openNotice(qint64 id) {
  auto& registry = ServiceRegistry::instance();
  QPointer<NoticeService> notices = registry.find<NoticeService>();
  std::optional<Notice> notice;
  if (notices) {
    notice = findNotice(notices, id);
    // A notice that is not in the loaded list gets one refresh before the search is given up. The
    // service may vanish during that wait, hence the second check of the pointer.
    if (!notice) {
      co_await notices->refresh();
      if (notices) notice = findNotice(notices, id);
    }
  }
  auto* dialogs = ServiceRegistry::instance().find<NoticeDialogs>();
  if (notice && notices && dialogs) {
    notices->markRead(*notice);
    co_await dialogs->show(*notice);
    co_return;
  }
  // Without the notice, its service or the dialogs, the list of notices opens instead.
  AppNavigator::toNamedOnce(QStringLiteral("/notifications"));
}

// An action other than these three does nothing.
void ReferralActions::runCta(const QString& action) {
  if (action == QLatin1String("invite"))
    AppNavigator::toNamedOnce(QStringLiteral("/invite"));
  else if (action == QLatin1String("buy"))
    jumpTo(ShellTabController::kPlans);
  else if (action == QLatin1String("recharge"))
    detachTask(openTopUp(), QStringLiteral("top-up"));
}

QCoro::Task<void> ReferralActions::openPartnerPlan(bool buildOnly) {
  auto* catalog = ServiceRegistry::instance().find<PlanCatalog>();
  if (!catalog) co_return;
  std::optional<qint64> id;
  // Takes the first partner plan in catalog order; buildOnly also requires inviteBuildEnabled. If
  // none fits, neither the tab nor the route changes.
  for (const Plan& p : catalog->plans())
    if (p.kind == PlanKind::partner && (!buildOnly || p.inviteBuildEnabled)) {
      id = p.id;
      break;
    }
  if (!id) co_return;
  if (auto* tabs = ServiceRegistry::instance().find<ShellTabController>()) tabs->changeTab(ShellTabController::kPlans);
  // Closes a single route, unlike jumpTo(), which pops until the shell is reached.
  UiHost::instance().pop();
  co_await Clock::instance().sleep(kPlanFocusDelayMs);
  // Only the id is carried across the delay; the catalog is looked up anew.
  if (auto* again = ServiceRegistry::instance().find<PlanCatalog>()) co_await again->selectPlan(*id);
}

}  // namespace vosk
