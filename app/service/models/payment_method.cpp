/*
 * Reads a payment method and works out its fee and the fee's text. fromJson() turns the percentage
 * once into a whole count of millionths of a percent, and both feeFor() and feeText() work from
 * that count, not from the double. The fee is computed in 128 bits and clamped at the end, so
 * large amounts saturate instead of overflowing.
 */
#include "app/service/models/payment_method.h"

#include <QStringList>
#include <cmath>
#include <limits>

#include "app/foundation/format.h"
#include "app/service/models/json_read.h"
#include "app/service/models/json_type_error.h"

namespace vosk {
namespace {

constexpr qint64 kMicroPerPercent = 1'000'000;

qint64 saturate(__int128 value) {
  if (value > std::numeric_limits<qint64>::max()) return std::numeric_limits<qint64>::max();
  if (value < std::numeric_limits<qint64>::min()) return std::numeric_limits<qint64>::min();
  return qint64(value);
}

// numerator ÷ denominator (denominator > 0), rounded half away from zero.
__int128 divideRounded(__int128 numerator, __int128 denominator) {
  const __int128 magnitude = numerator < 0 ? -numerator : numerator;
  // Adding half the divisor rounds halves up: 5 ÷ 2 becomes (5 + 1) / 2 = 3. Working on the
  // magnitude makes -5 ÷ 2 give -3 likewise.
  const __int128 q = (magnitude + denominator / 2) / denominator;
  return numerator < 0 ? -q : q;
}

bool clientCacheFlag(const Json* value) {
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  // Truncated before comparing, so 1.9 counts as 1, unlike in isTrueOrOne().
  if (value->is_number()) return JsonRead::truncate(value->get<double>()) == 1;
  if (value->is_string()) {
    const std::string text = value->get<std::string>();
    return text == "1" || text == "true";
  }
  return false;
}

}  // namespace

PaymentMethod PaymentMethod::fromJson(const Json& json) {
  PaymentMethod m;
  m.id = JsonRead::asInt(json, "id");
  m.name = JsonRead::text(json, "name");
  m.payment = JsonRead::optText(json, "payment");
  const std::optional<QString> icon = JsonRead::optText(json, "icon");
  if (icon && !icon->trimmed().isEmpty()) m.icon = icon->trimmed();
  m.handlingFeeFixed = JsonRead::asInt(json, "handling_fee_fixed");
  if (const Json* pct = JsonRead::find(json, "handling_fee_percent"); pct && !pct->is_null()) {
    // Even numeric text such as "2.5" throws here, while handling_fee_fixed accepts digits as
    // text.
    if (!pct->is_number())
      throw JsonTypeError(QStringLiteral("handling_fee_percent"),
                          QStringLiteral("expected a number, got ") + JsonRead::typeName(*pct));
    m.handlingFeePercent = pct->get<double>();
    // Rounded to a millionth of a percent: the binary form of 1.15 must not turn 11.5 into 11.49…
    const double micro = std::isfinite(m.handlingFeePercent) ? m.handlingFeePercent * double(kMicroPerPercent) : 0.0;
    // round() must come before truncate(), which would cut a product just below 1'150'000 to
    // 1'149'999.
    m.handlingFeeMicroPercent = JsonRead::truncate(std::round(micro));
  }
  m.clientCache = clientCacheFlag(JsonRead::find(json, "client_cache"));
  return m;
}

qint64 PaymentMethod::feeFor(qint64 amount) const {
  const __int128 fixed = handlingFeeFixed > 0 ? handlingFeeFixed : 0;
  const __int128 micro = handlingFeeMicroPercent > 0 ? handlingFeeMicroPercent : 0;
  // 1000 cents at 1.15 %: 1000 × 1'150'000 ÷ 100'000'000 = 11.5, rounded to 12.
  const __int128 variable = divideRounded(__int128(amount) * micro, __int128(100) * kMicroPerPercent);
  return saturate(fixed + variable);
}

QString PaymentMethod::feeText() const {
  QStringList parts;
  if (handlingFeeMicroPercent > 0) {
    // Whole percentages without decimals (2%), others as the shortest decimal (2.5%).
    const qint64 whole = handlingFeeMicroPercent / kMicroPerPercent;
    const qint64 rest = handlingFeeMicroPercent % kMicroPerPercent;
    QString text = QString::number(whole);
    if (rest != 0) {
      // Padding to six digits keeps leading zeros: 2'050'000 leaves 50'000, which becomes
      // "050000", then "05", so "2.05%". Unpadded it would read 2.5%.
      QString digits = QStringLiteral("%1").arg(rest, 6, 10, QLatin1Char('0'));
      while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
      text += QLatin1Char('.') + digits;
    }
    parts << text + QLatin1Char('%');
  }
  if (handlingFeeFixed > 0) parts << QStringLiteral("+") + Format::money(handlingFeeFixed);
  return parts.join(QLatin1Char(' '));
}

}  // namespace vosk
