#pragma once
#include <QString>
#include <optional>


namespace vosk {

struct Subscription;

// The figures the subscription card and the depleted sheet derive from a subscription. Times
// are whole Unix seconds; "now" is passed in so that every caller decides once per build.
class SubscriptionFigures {
 public:
  static constexpr qint64 kDay = 86'400;

  // The clock's current time in whole seconds.
  static qint64 nowSeconds();
  // Whole days until `at`, rounded up; 0 when absent or not in the future.
  static qint64 daysUntil(std::optional<qint64> at, qint64 now);

  static bool limited(const Subscription& s);
  static bool depleted(const Subscription& s);
  static double usedFraction(const Subscription& s);
  static double remainingFraction(const Subscription& s);
  // The used share in whole percent, as the card writes it.
  static int usedPercent(const Subscription& s);
  // The palette role of the usage bar: "danger", "warning" or "primary".
  static QString barRole(const Subscription& s);
  // The subscription's own expiry lies 1 to 3 days ahead.
  static bool expiringSoon(const Subscription& s, qint64 now);

  // The key of the reset line and its day count: none or negative → "home.sub.resetNone",
  // 0 → "home.sub.resetToday", else "home.sub.resetIn".
  static QString resetLineKey(std::optional<qint64> resetDay);
  // The reset line in the current language.
  static QString resetLine(std::optional<qint64> resetDay);

  // "mm:ss" under an hour, else "hh:mm:ss"; negative counts as 0.
  static QString clock(qint64 seconds);
  // The countdown strip's text in the current language for `secondsLeft`; empty below one second.
  static QString countdown(qint64 secondsLeft, bool storeSubscription);

  // The service lets the next quota period start early and more than one period (plus a day)
  // of the plan is left.
  static bool canStartNewPeriod(const Subscription& s, qint64 now);
};

}  // namespace vosk
