#pragma once
#include <QString>
#include <optional>

namespace vosk {

// Amounts typed by the user, in cents. The grammar is strict: an optional sign, digits with an
// optional decimal point and an optional exponent ("12.5", ".5", "1e2"); no infinities, NaN,
// hexadecimal or grouping separators. The value is worked out exactly in decimal, so "1.005"
// is 100.5 cents and rounds (half away from zero) to 101.
class MoneyInput {
 public:
  // More than this many cents is not an amount anybody types (and would not fit the math).
  static constexpr qint64 kMaxCents = 1'000'000'000'000'000;  // 10^15

  // None for empty, malformed, zero, negative or below-one-cent input.
  static std::optional<qint64> toCents(const QString& text);
  // Cents as the field shows them: "1234.56" (two decimals, no grouping).
  static QString plain(qint64 cents);
  // The withdrawal field's filter, after every character other than digits and "." was dropped:
  // at most one "." and two decimals; a lone "." becomes "0.". Returns the value to keep.
  static QString formatAmountInput(const QString& oldValue, const QString& newValue);
  static QString digitsAndDot(const QString& text);
};

}  // namespace vosk
