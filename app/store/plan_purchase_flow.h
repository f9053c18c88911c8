#pragma once
#include <QColor>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "app/service/models/order_preview.h"
#include "app/service/models/plan.h"
#include "app/store/period_key.h"

namespace vosk {

class OrderRepository;
class StorePurchasePort;
struct SiteConfig;
struct Subscription;
struct UserInfo;

// From a chosen plan and period to the order preview sheet (or, in the app-store builds, the
// store's own purchase): the plan-change rules of the service, each of which passes, asks for
// confirmation or stops with a warning.
class PlanPurchaseFlow {
 public:
  static constexpr qint64 kPreviewLimitMs = 8'000;

  struct Environment {
    std::shared_ptr<const UserInfo> user;  // taken once, when the flow starts
    std::function<std::shared_ptr<const Subscription>()> subscription;
    std::function<std::shared_ptr<const SiteConfig>()> site;
    StorePurchasePort* store = nullptr;  // only the app-store distributions have one
    OrderRepository* repository = nullptr;
    // Opens the order preview sheet and completes when it closes.
    std::function<QCoro::Task<void>(Plan, PeriodKey, qint64 price, QColor accent, std::optional<OrderPreview>)> openSheet;
  };

  // Never fails for a declined or stopped flow; a store purchase's own failure propagates.
  static QCoro::Task<void> start(QColor accent, PeriodKey period, Plan plan, qint64 price,
                                 std::function<void()> onProceed = {});
  static QCoro::Task<void> start(Environment env, QColor accent, PeriodKey period, Plan plan, qint64 price,
                                 std::function<void()> onProceed);
  // The registered services.
  static Environment fromRegistry();
  // The preview without a code, or none after a failure or 8 s.
  static QCoro::Task<std::optional<OrderPreview>> previewWithTimeout(OrderRepository* repository, Plan plan, PeriodKey period);
  // The sheet through the application's UiHost.
  static QCoro::Task<void> showCheckoutSheet(OrderRepository* repository, Plan plan, PeriodKey period, qint64 price,
                                             QColor accent, std::optional<OrderPreview> preview);
};

}  // namespace vosk
