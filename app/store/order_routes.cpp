/*
 * Checks two kinds of text before they lead anywhere: trade numbers on their way into a route and
 * payment addresses on their way to the system. Both order routes are built by routeFor, so they
 * share one check; callers either take the optional route or use the open functions, which throw
 * without one. PaymentLink::open applies isAllowed before anything is launched, also when a
 * replacement launcher is set.
 */
#include "app/store/order_routes.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "app/foundation/app_logger.h"
#include "app/foundation/state_error.h"
#include "app/shell/common/external_url.h"
#include "app/shell/frame/app_navigator.h"

namespace vosk {
namespace {

PaymentLink::Launcher& launcher() {
  // Built on first use, so it exists whenever setLauncher or open asks for it, and empty until one
  // is set.
  static PaymentLink::Launcher fn;
  return fn;
}

std::optional<QString> routeFor(const char* prefix, const QString& tradeNo) {
  if (!OrderRoutes::isSafeTradeNo(tradeNo)) return std::nullopt;
  return QString::fromLatin1(prefix) + tradeNo;
}

void navigate(const std::optional<QString>& route) {
  if (!route) throw StateError(QStringLiteral("unexpected trade number"));
  AppNavigator::toNamedOnce(*route);
}

}  // namespace

bool OrderRoutes::isSafeTradeNo(const QString& tradeNo) {
  if (tradeNo.isEmpty() || tradeNo.size() > 64) return false;
  for (const QChar c : tradeNo) {
    // The ranges are plain ASCII, so letters and digits of other scripts are refused. "AB-12_c"
    // passes, "a/b" and a text of 65 characters do not.
    const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                    (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-') || c == QLatin1Char('_');
    if (!ok) return false;
  }
  return true;
}

std::optional<QString> OrderRoutes::detail(const QString& tradeNo) { return routeFor(kDetailPrefix, tradeNo); }
std::optional<QString> OrderRoutes::checkout(const QString& tradeNo) { return routeFor(kCheckoutPrefix, tradeNo); }
void OrderRoutes::openDetail(const QString& tradeNo) { navigate(detail(tradeNo)); }
void OrderRoutes::openCheckout(const QString& tradeNo) { navigate(checkout(tradeNo)); }

const QStringList& PaymentLink::appSchemes() {
  // Kept in lower case, because isAllowed compares them with a lowered scheme.
  static const QStringList schemes = {QStringLiteral("alipays"), QStringLiteral("alipay"), QStringLiteral("weixin")};
  return schemes;
}

bool PaymentLink::isAllowed(const QString& url, CheckoutKind kind) {
  if (ExternalUrl::isOpenable(url)) return true;
  // An application scheme counts only for an external redirect; for the other kinds the test above
  // is the whole rule.
  if (kind != CheckoutKind::externalRedirect) return false;
  // Trimmed as in open, so the address that is checked is the one that is launched.
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  return parsed.isValid() && appSchemes().contains(parsed.scheme().toLower());
}

bool PaymentLink::open(const QString& url, CheckoutKind kind) {
  if (!isAllowed(url, kind)) {
    // Only the scheme is logged, which keeps the rest of the payment address out of the log.
    AppLogger::warn(QStringLiteral("[store] payment link refused (scheme \"") + QUrl(url.trimmed()).scheme() +
                    QStringLiteral("\")"));
    return false;
  }
  const QString text = url.trimmed();
  // A replacement launcher's answer is returned as it is, with no log line when it is false.
  if (launcher()) return launcher()(text);
  const bool ok = QDesktopServices::openUrl(QUrl(text, QUrl::StrictMode));
  if (!ok) AppLogger::warn(QStringLiteral("[store] payment link could not be opened"));
  return ok;
}

void PaymentLink::setLauncher(Launcher fn) { launcher() = std::move(fn); }

}  // namespace vosk
