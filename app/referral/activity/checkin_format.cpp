/*
 * Formats check-in rewards by choosing a unit from the size of the amount and passing the figure
 * to a translated unit text.
 */
#include "app/referral/activity/checkin_format.h"

#include "app/foundation/text_lookup.h"

namespace vosk {
namespace {

// A whole number without decimals, anything else with exactly one.
QString oneDecimal(qint64 value, qint64 unit) {
  // With a unit of 1024, 2048 gives "2" and 1536 gives "1.5".
  if (value % unit == 0) return QString::number(value / unit);
  return QString::number(double(value) / double(unit), 'f', 1);
}

QString unit(const char* key, const QString& n) { return TextLookup::text(QString::fromLatin1(key), {{QStringLiteral("n"), n}}); }

}  // namespace

QString CheckinFormat::traffic(qint64 megabytes) {
  if (megabytes < 1024) return unit("activity.checkin.unit.mb", QString::number(megabytes));
  return unit("activity.checkin.unit.gb", oneDecimal(megabytes, 1024));
}

QString CheckinFormat::duration(qint64 minutes) {
  if (minutes < 60) return unit("activity.checkin.unit.minutes", QString::number(minutes));
  // Exactly 1440 minutes already counts as days and gives 1, while 90 minutes falls through to
  // hours as 1.5.
  if (minutes >= 1440) return unit("activity.checkin.unit.days", oneDecimal(minutes, 1440));
  return unit("activity.checkin.unit.hours", oneDecimal(minutes, 60));
}

}  // namespace vosk
