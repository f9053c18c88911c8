/*
 * Words a Unix time by its age in the largest fitting unit, taking the present from Clock so that
 * a replaced clock steers it too.
 */
#include "app/account/relative_time.h"

#include "app/foundation/clock.h"
#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"

namespace vosk {

QString RelativeTime::format(std::optional<qint64> unixSeconds) {
  return format(unixSeconds, Clock::instance().nowMs() / 1000);
}

QString RelativeTime::format(std::optional<qint64> unixSeconds, qint64 nowSeconds) {
  if (!unixSeconds || *unixSeconds <= 0) return QStringLiteral("—");
  const qint64 d = nowSeconds - *unixSeconds;
  const auto count = [](const char* key, qint64 n) {
    return TextLookup::text(QString::fromLatin1(key), {{QStringLiteral("n"), QString::number(n)}});
  };
  // A time in the future gives a negative age and also reads as just now.
  if (d < 60) return TextLookup::text(QStringLiteral("time.justNow"));
  // Division rounds down: an age of 3,599 seconds gives 59 minutes, 3,600 gives 1 hour.
  if (d < 3'600) return count("time.minutesAgo", d / 60);
  if (d < 86'400) return count("time.hoursAgo", d / 3'600);
  if (d < 604'800) return count("time.daysAgo", d / 86'400);
  return Format::dateTime(*unixSeconds);
}

}  // namespace vosk
