/*
 * Derives quota shares, warning states and display texts from a subscription, keeping no state
 * between calls. The quota figures build on each other: limited() guards the division in
 * usedFraction(), and the percentage, the remaining share and the bar's role follow from that. The
 * time figures take the current time as an argument and count days rounded up, except
 * canStartNewPeriod(), which rounds down. Texts come from AppTranslations in its current locale.
 */
#include "app/shell/home/subscription_figures.h"

#include <algorithm>

#include "app/foundation/clock.h"
#include "app/service/models/subscription.h"
#include "app/shell/i18n/app_translations.h"

namespace vosk {
namespace {

// u + d without overflow: the provider's counters are not trusted to stay small.
__int128 usedBytes(const Subscription& s) { return static_cast<__int128>(s.u) + s.d; }

// Pads but never cuts: 7 gives "07", 125 gives "125".
QString twoDigits(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

qint64 SubscriptionFigures::nowSeconds() { return Clock::instance().nowUs() / 1'000'000; }

// A started day counts as a whole one: 86,400 s ahead gives 1, 86,401 s gives 2.
qint64 SubscriptionFigures::daysUntil(std::optional<qint64> at, qint64 now) {
  if (!at || *at <= now) return 0;
  const qint64 left = *at - now;
  return left / kDay + (left % kDay ? 1 : 0);
}

// A quota of zero or less means unlimited, so such a subscription is never depleted.
bool SubscriptionFigures::limited(const Subscription& s) { return s.transferEnable > 0; }

// Compared as integers, so the exact byte decides; using precisely the quota already counts as
// depleted.
bool SubscriptionFigures::depleted(const Subscription& s) { return limited(s) && usedBytes(s) >= s.transferEnable; }

double SubscriptionFigures::usedFraction(const Subscription& s) {
  if (!limited(s)) return 0;
  // Use beyond the quota stays at 1, so the bar cannot overrun.
  return std::clamp(static_cast<double>(usedBytes(s)) / static_cast<double>(s.transferEnable), 0.0, 1.0);
}

double SubscriptionFigures::remainingFraction(const Subscription& s) {
  if (!limited(s)) return 1;
  return std::clamp(1.0 - usedFraction(s), 0.0, 1.0);
}

// Rounded to the nearest, so a share of 0.996 reads 100 although depleted() is still false.
int SubscriptionFigures::usedPercent(const Subscription& s) { return static_cast<int>(std::lround(usedFraction(s) * 100)); }

QString SubscriptionFigures::barRole(const Subscription& s) {
  if (depleted(s)) return QStringLiteral("danger");
  // An unlimited subscription has 1 left here and ends as "primary"; 80 used of 100 leaves about
  // 0.2, a "warning".
  const double left = remainingFraction(s);
  if (left <= 0.10) return QStringLiteral("danger");
  if (left <= 0.25) return QStringLiteral("warning");
  return QStringLiteral("primary");
}

bool SubscriptionFigures::expiringSoon(const Subscription& s, qint64 now) {
  if (!s.expiredAt) return false;
  // Because days round up, the last match is exactly 259,200 s ahead; one second more counts as 4
  // days.
  const qint64 days = daysUntil(s.expiredAt, now);
  return days >= 1 && days <= 3;
}

QString SubscriptionFigures::resetLineKey(std::optional<qint64> resetDay) {
  if (!resetDay || *resetDay < 0) return QStringLiteral("home.sub.resetNone");
  if (*resetDay == 0) return QStringLiteral("home.sub.resetToday");
  return QStringLiteral("home.sub.resetIn");
}

QString SubscriptionFigures::resetLine(std::optional<qint64> resetDay) {
  const QString key = resetLineKey(resetDay);
  if (key != QLatin1String("home.sub.resetIn")) return AppTranslations::instance().text(key);
  // Dereferencing is valid here: resetLineKey() gives this key only for a day count that is
  // present and above 0.
  return AppTranslations::instance().text(key, {{QStringLiteral("days"), QString::number(*resetDay)}});
}

QString SubscriptionFigures::clock(qint64 seconds) {
  seconds = std::max<qint64>(seconds, 0);
  const qint64 h = seconds / 3600;
  const qint64 m = (seconds % 3600) / 60;
  const qint64 sec = seconds % 60;
  // Hours are not wrapped into days: 90,061 s gives "25:01:01", while 59 s gives "00:59".
  if (h == 0) return twoDigits(m) + QLatin1Char(':') + twoDigits(sec);
  return twoDigits(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(sec);
}

QString SubscriptionFigures::countdown(qint64 secondsLeft, bool storeSubscription) {
  if (secondsLeft < 1) return {};
  // Exactly one day still takes the clock form, "24:00:00"; 86,401 s becomes 2 days.
  if (secondsLeft > kDay) {
    const qint64 days = secondsLeft / kDay + (secondsLeft % kDay ? 1 : 0);
    return AppTranslations::instance().text(storeSubscription ? QStringLiteral("home.sub.expiring.cancelled.days")
                                              : QStringLiteral("home.sub.expiring.days"),
                            {{QStringLiteral("days"), QString::number(days)}});
  }
  return AppTranslations::instance().text(storeSubscription ? QStringLiteral("home.sub.expiring.cancelled.countdown")
                                            : QStringLiteral("home.sub.expiring.countdown"),
                          {{QStringLiteral("time"), clock(secondsLeft)}});
}

bool SubscriptionFigures::canStartNewPeriod(const Subscription& s, qint64 now) {
  if (s.allowNewPeriod != 1) return false;
  if (!s.expiredAt || *s.expiredAt <= 0) return false;
  if (!s.resetPeriod) return false;
  // The values 1 and 12 stand for 30 and 365 days; other values are taken as days directly.
  const qint64 periodDays = *s.resetPeriod == 1 ? 30 : (*s.resetPeriod == 12 ? 365 : *s.resetPeriod);
  // Rounded down: a partly used day does not count. Floor also for a past expiry.
  const qint64 diff = *s.expiredAt - now;
  // Plain division would round a negative difference towards zero; this form gives -1 for an
  // expiry one second ago.
  const qint64 daysLeft = diff >= 0 ? diff / kDay : -((-diff + kDay - 1) / kDay);
  // Strictly more than a period plus a day: a 30-day period needs at least 32 whole days left.
  return periodDays + 1 < daysLeft;
}

}  // namespace vosk
