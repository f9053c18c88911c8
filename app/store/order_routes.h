#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "app/service/models/checkout_result.h"

namespace vosk {

// The order screens' routes for a trade number. A trade number comes from the service and goes
// into a route path, so only letters, digits, '-' and '_' (at most 64) make a route: anything
// else ('/', '?', '%', blanks) could lead the navigation elsewhere and is refused.
class OrderRoutes {
 public:
  static constexpr const char* kOrders = "/orders";
  static constexpr const char* kDetailPrefix = "/orders/detail/";
  static constexpr const char* kCheckoutPrefix = "/orders/checkout/";

  static bool isSafeTradeNo(const QString& tradeNo);
  // The route, or none for an unsafe trade number.
  static std::optional<QString> detail(const QString& tradeNo);
  static std::optional<QString> checkout(const QString& tradeNo);
  // Navigates (once per frame, not to the route already shown); an unsafe trade number fails
  // with a StateError (shown as the generic error).
  static void openDetail(const QString& tradeNo);
  static void openCheckout(const QString& tradeNo);
};

// Where a payment address may be opened: payment pages over http or https, and an outside
// payment application (handed over by the checkout's external kind) also by its own scheme.
// file:, UNC paths and every other scheme are refused with a log line.
class PaymentLink {
 public:
  using Launcher = std::function<bool(const QString& url)>;

  static bool isAllowed(const QString& url, CheckoutKind kind);
  // Opens an allowed address in the system's handler; false when refused or not opened.
  static bool open(const QString& url, CheckoutKind kind);
  // Tests replace the system handler; an empty function restores it.
  static void setLauncher(Launcher launcher);
  // The schemes of the payment applications an external checkout may hand over to.
  static const QStringList& appSchemes();
};

}  // namespace vosk
