#pragma once
#include "app/shell/home/purchase_sheets.h"

namespace vosk {

class OrderRepository;

// The subscription card's purchase sheets: the renewal periods of the current plan and the
// traffic reset package and the balance top-up, each in the shared bottom sheet.
class StorePurchaseSheets final : public PurchaseSheets {
 public:
  explicit StorePurchaseSheets(OrderRepository* repository) : repository_(repository) {}
  QCoro::Task<void> showRenew(Plan plan) override;
  QCoro::Task<void> showResetPack(Plan plan, qint64 daysLeft) override;
  QCoro::Task<void> showTopUp() override;

 private:
  OrderRepository* repository_;
};

}  // namespace vosk
