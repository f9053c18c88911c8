/*
 * Decides what happens to a running connection before a payment step, using callbacks bundled in
 * an Environment so that the same steps run on registered services or on a test's functions. The
 * argument-free beforePayment() picks the environment and hands it to the other overload, which
 * looks at the connection, then the plan, then the region. The plan comes before the region, so a
 * finished plan is disconnected without a question. Each callback may be empty and is tested
 * before it is called.
 */
#include "app/store/payment_guard.h"

#include "app/foundation/clock.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/user_service.h"
#include "app/service/models/subscription.h"
#include "app/store/store_feedback.h"
#include "app/vpn/region_service.h"
#include "app/vpn/vpn_session_controller.h"

namespace vosk {
namespace {

std::optional<PaymentGuard::Environment>& testEnvironment() {
  static std::optional<PaymentGuard::Environment> env;
  return env;
}

}  // namespace

bool PaymentGuard::subscriptionOver(const Subscription& s, qint64 nowSeconds) {
  // A missing, zero or negative expiry means no expiry, and an expiry equal to the current second
  // has not passed yet.
  const bool expired = s.expiredAt && *s.expiredAt > 0 && *s.expiredAt < nowSeconds;
  // An allowance below 1 sets no limit. Equality counts as used up: with an allowance of 100, u =
  // 60 and d = 40 are enough.
  const bool usedUp = s.transferEnable >= 1 && s.u + s.d >= s.transferEnable;
  return expired || usedUp;
}

PaymentGuard::Environment PaymentGuard::fromRegistry() {
  Environment env;
  env.vpnActive = [] {
    auto* vpn = ServiceRegistry::instance().find<VpnSessionController>();
    return vpn && (vpn->status() == VpnStatus::connected || vpn->status() == VpnStatus::connecting);
  };
  env.disconnect = []() -> QCoro::Task<void> {
    if (auto* vpn = ServiceRegistry::instance().find<VpnSessionController>()) co_await vpn->disconnect();
  };
  env.subscription = []() -> std::shared_ptr<const Subscription> {
    auto* users = ServiceRegistry::instance().find<UserService>();
    return users ? users->subscription() : nullptr;
  };
  env.inMainlandChina = [] {
    auto* regions = ServiceRegistry::instance().find<RegionService>();
    return regions && regions->isCn();
  };
  env.nowSeconds = [] { return Clock::instance().nowMs() / 1000; };
  return env;
}

void PaymentGuard::setEnvironmentForTest(std::optional<Environment> env) { testEnvironment() = std::move(env); }

QCoro::Task<bool> PaymentGuard::beforePayment() {
  co_return co_await beforePayment(testEnvironment() ? *testEnvironment() : fromRegistry());
}

// The environment is taken by value, so the coroutine keeps its own callbacks while it waits for
// the disconnect or the user's answer.
QCoro::Task<bool> PaymentGuard::beforePayment(Environment env) {
  if (!env.vpnActive || !env.vpnActive()) co_return false;
  const std::shared_ptr<const Subscription> subscription = env.subscription ? env.subscription() : nullptr;
  const qint64 now = env.nowSeconds ? env.nowSeconds() : Clock::instance().nowMs() / 1000;
  if (subscription && subscriptionOver(*subscription, now)) {
    if (env.disconnect) co_await env.disconnect();
    StoreFeedback::warning("vpn.auto_disconnect.expired");
    co_return false;
  }
  if (env.inMainlandChina && env.inMainlandChina()) {
    ConfirmOptions options;
    options.title = StoreFeedback::text("payment.vpn_cn.title");
    options.body = StoreFeedback::text("payment.vpn_cn.body");
    options.confirmLabel = StoreFeedback::text("payment.vpn_cn.confirm");
    options.cancelLabel = StoreFeedback::text("payment.vpn_cn.cancel");
    const bool disconnect = co_await UiHost::instance().confirm(std::move(options));
    if (disconnect && env.disconnect) co_await env.disconnect();
  }
  co_return false;
}

}  // namespace vosk
