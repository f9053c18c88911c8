/*
 * Builds display text for sizes, numbers, money and times. Amounts come in as whole cents, and
 * times as Unix seconds shown in the local zone; a missing time, or one at or below zero, becomes
 * a dash. The currency symbol is asked of a process-wide source on each call, with a default if
 * none is set.
 */
#include "app/foundation/format.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace vosk {
namespace {

std::function<QString()>& symbolSource() {
  static std::function<QString()> source;
  return source;
}

QString localTime(qint64 seconds, const QString& pattern) {
  return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime).toString(pattern);
}

}  // namespace

QString Format::bytes(double count) {
  // The negated test catches NaN along with zero and negative counts.
  if (!(count > 0)) return QStringLiteral("0 B");
  static const char* const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  double value = count;
  int index = 0;
  // 1,023 stays "1023 B" and 1,536 becomes "1.50 KB". The index stops at PB, the last unit.
  while (value >= 1024 && index < 5) {
    value /= 1024;
    ++index;
  }
  const QString number = index > 0 ? QString::number(value, 'f', 2) : QString::number(value, 'f', 0);
  return number + QLatin1Char(' ') + QLatin1String(units[index]);
}

QString Format::plainNumber(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // The bound lies just under the qint64 limit of about 9.22e18, so the cast cannot overflow.
  if (value == std::trunc(value) && std::fabs(value) < 9.2e18) return QString::number(static_cast<qint64>(value));
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-6 && magnitude < 1e21) return QString::number(value, 'f', QLocale::FloatingPointShortest);
  return QString::number(value, 'e', QLocale::FloatingPointShortest);
}

QString Format::money(qint64 cents) {
  const bool negative = cents < 0;
  // Unsigned arithmetic so that the most negative value has a magnitude too.
  const quint64 magnitude = negative ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
  const QString whole = QString::number(magnitude / 100);
  QString grouped;
  for (qsizetype i = 0; i < whole.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one before index 1
    // (6 left) and index 4 (3 left).
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += QLatin1Char(',');
    grouped += whole[i];
  }
  // Padded to two digits, so 5 cents give 0.05.
  const QString fraction = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  return (negative ? QStringLiteral("-") : QString()) + grouped + QLatin1Char('.') + fraction;
}

QString Format::currency(qint64 cents, const QString& symbol) { return symbol + money(cents); }

QString Format::currency(qint64 cents) {
  const auto& source = symbolSource();
  return currency(cents, source ? source() : QString::fromUtf8(kDefaultCurrencySymbol));
}

QString Format::date(std::optional<qint64> seconds) {
  if (!seconds || *seconds <= 0) return QStringLiteral("—");
  return localTime(*seconds, QStringLiteral("yyyy-MM-dd"));
}

QString Format::dateTime(std::optional<qint64> seconds) {
  if (!seconds || *seconds <= 0) return QStringLiteral("—");
  return localTime(*seconds, QStringLiteral("yyyy-MM-dd HH:mm"));
}

void Format::setCurrencySymbolSource(std::function<QString()> source) { symbolSource() = std::move(source); }

}  // namespace vosk
