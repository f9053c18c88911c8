#pragma once
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace vosk {

struct Subscription;

// The VPN check before every payment step. A connection over an expired or used-up plan is
// closed (with a warning); in mainland China the user is asked whether to disconnect, since
// some payment pages do not load through the tunnel. It never blocks a payment: the answer is
// always false.
class PaymentGuard {
 public:
  struct Environment {
    std::function<bool()> vpnActive;  // connected or connecting
    std::function<QCoro::Task<void>()> disconnect;
    std::function<std::shared_ptr<const Subscription>()> subscription;
    std::function<bool()> inMainlandChina;
    std::function<qint64()> nowSeconds;
  };

  static QCoro::Task<bool> beforePayment();
  static QCoro::Task<bool> beforePayment(Environment env);
  // The registered VPN controller, user service and region service.
  static Environment fromRegistry();
  // Tests: every beforePayment() uses this environment (empty functions restore the registry's).
  static void setEnvironmentForTest(std::optional<Environment> env);

  // Over: expired (an expiry above 0 that has passed) or traffic used up.
  static bool subscriptionOver(const Subscription& subscription, qint64 nowSeconds);
};

}  // namespace vosk
