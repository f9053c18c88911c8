#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vosk {

class OrderRepository;

// The one way every purchase sheet creates an order: the VPN check, then the newest unpaid order
// (which is opened instead of creating a second one), else the new order's checkout. The sheet
// is asked after every wait whether it is still shown, and closed before the navigation.
class OrderPlacement {
 public:
  struct Request {
    qint64 planId = 0;
    std::optional<QString> coupon;
    std::optional<QString> period;        // none: a top-up ("deposit")
    std::optional<qint64> depositAmount;  // cents
  };
  struct Sheet {
    std::function<bool()> shown;
    std::function<void()> close;
  };
  enum class Outcome { stopped, pendingOpened, checkoutOpened, failed };

  // Failures are shown (the error toast) while the sheet is still shown; never throws.
  static QCoro::Task<Outcome> run(OrderRepository* repository, Request request, Sheet sheet);
};

}  // namespace vosk
