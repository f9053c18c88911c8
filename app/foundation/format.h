#pragma once
#include <QString>
#include <functional>
#include <optional>

namespace vosk {

// The shared formatters for sizes, money, plain numbers and dates. Money is always an integer
// number of cents. Dates are shown in the local time zone.
class Format {
 public:
  // "0 B", "1023 B", "1.50 KB" … "1024.00 PB".
  static QString bytes(double count);
  // "3" for 3.0, the shortest round-trip form otherwise ("2.5").
  static QString plainNumber(double value);
  // "#,##0.00" of cents / 100: "1,234,567.89", "-1.50".
  static QString money(qint64 cents);
  // The site's currency symbol immediately followed by money().
  static QString currency(qint64 cents);
  static QString currency(qint64 cents, const QString& symbol);
  // "yyyy-MM-dd" / "yyyy-MM-dd HH:mm"; "—" for none, 0 or a negative value.
  static QString date(std::optional<qint64> seconds);
  static QString dateTime(std::optional<qint64> seconds);

  static constexpr const char* kDefaultCurrencySymbol = "¥";
  // The site configuration service installs the source of the current symbol; without one
  // (or with nullptr) the default symbol is used.
  static void setCurrencySymbolSource(std::function<QString()> source);
};

}  // namespace vosk
