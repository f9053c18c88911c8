#include "app/referral/invite/money_input.h"

namespace vosk {
namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

std::optional<qint64> MoneyInput::toCents(const QString& text) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  bool negative = false;
  if (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')) negative = s[i++] == QLatin1Char('-');
  // Mantissa: all its digits in order, and how many of them stand before the point.
  QString digits;
  qsizetype intDigits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const QChar c = s[i];
    if (isDigit(c)) {
      digits += c;
      if (!point) ++intDigits;
    } else if (c == QLatin1Char('.') && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.isEmpty()) return std::nullopt;
  qint64 exponent = 0;
  if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) expNegative = s[i++] == QLatin1Char('-');
    const qsizetype start = i;
    for (; i < s.size() && isDigit(s[i]); ++i)
      if (exponent < 100'000) exponent = exponent * 10 + (s[i].unicode() - '0');
    if (i == start) return std::nullopt;
    if (expNegative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  if (negative) return std::nullopt;

  // The value in cents is the digits with the point moved to intDigits + exponent + 2.
  while (!digits.isEmpty() && digits[0] == QLatin1Char('0')) {
    digits.remove(0, 1);
    --intDigits;
  }
  if (digits.isEmpty()) return std::nullopt;  // zero
  const qint64 whole = intDigits + exponent + 2;  // digits before the point, in cents
  if (whole > 16) return std::nullopt;           // beyond any amount (and beyond 64 bits)
  qint64 cents = 0;
  for (qint64 k = 0; k < whole; ++k)
    cents = cents * 10 + (k < digits.size() ? digits[k].unicode() - '0' : 0);
  // Half away from zero: the first dropped digit decides (none when it is a leading zero).
  if (whole >= 0 && whole < digits.size() && digits[whole].unicode() - '0' >= 5) ++cents;
  if (cents < 1 || cents > kMaxCents) return std::nullopt;
  return cents;
}

QString MoneyInput::plain(qint64 cents) {
  const bool negative = cents < 0;
  const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
  return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.') +
         QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString MoneyInput::digitsAndDot(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (isDigit(c) || c == QLatin1Char('.')) out += c;
  return out;
}

QString MoneyInput::formatAmountInput(const QString& oldValue, const QString& newValue) {
  if (newValue.isEmpty()) return newValue;
  if (newValue.count(QLatin1Char('.')) > 1) return oldValue;
  if (newValue == QLatin1String(".")) return QStringLiteral("0.");
  const qsizetype dot = newValue.indexOf(QLatin1Char('.'));
  if (dot < 0 || newValue.size() - dot - 1 <= 2) return newValue;
  return oldValue;
}

}  // namespace vosk
