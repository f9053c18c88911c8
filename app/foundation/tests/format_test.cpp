/*
 * Checks display text and enum-name lookups by feeding fixed inputs and comparing whole strings.
 * Number, money and size cases run from tables, and the input is streamed on failure to show which
 * row broke. The currency symbol is shared static state, so the test that changes it must put the
 * default back. The enum tests cover the project's own enums first, then one declared here to show
 * that any code can register names.
 */
#include "app/foundation/app_enums.h"
#include "app/foundation/format.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace vosk {
namespace {

TEST(Format, Bytes) {
  // Zero and negative sizes both read "0 B", and PB is the last unit, so larger values grow past
  // 1024. The unit is chosen before rounding: 1024 * 1023.995 is still below 1 MB, so it prints as
  // "1024.00 KB".
  const std::pair<double, const char*> cases[] = {
      {0.0, "0 B"},          {-5, "0 B"},           {1, "1 B"},
      {1023, "1023 B"},      {1024, "1.00 KB"},     {1536, "1.50 KB"},
      {1048576, "1.00 MB"},  {1073741824.0, "1.00 GB"}, {1099511627776.0, "1.00 TB"},
      {1125899906842624.0, "1.00 PB"}, {1125899906842624.0 * 1024, "1024.00 PB"},
      {1024 * 1023.995, "1024.00 KB"}, {1.5, "2 B"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Format::bytes(in), out) << in;
}

TEST(Format, PlainNumber) {
  const std::pair<double, const char*> cases[] = {
      {3.0, "3"}, {2.5, "2.5"}, {-0.0, "0"}, {-7, "-7"}, {0.1, "0.1"}, {1e15, "1000000000000000"},
      {0.30000000000000004, "0.30000000000000004"}, {123.456, "123.456"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Format::plainNumber(in), out) << in;
}

TEST(Format, MoneyAndCurrency) {
  // Amounts are whole hundredths, so 5 is "0.05". The smallest qint64 has no positive counterpart,
  // so its row catches code that simply negates the amount.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0.00"},     {5, "0.05"},          {-150, "-1.50"},         {12345, "123.45"},
      {100000, "1,000.00"}, {123456789, "1,234,567.89"}, {-99999999, "-999,999.99"}, {99, "0.99"},
      {std::numeric_limits<qint64>::min(), "-92,233,720,368,547,758.08"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Format::money(in), out) << in;
  EXPECT_EQ(Format::currency(12345), "¥123.45");
  Format::setCurrencySymbolSource([] { return QStringLiteral("$"); });
  EXPECT_EQ(Format::currency(5), "$0.05");
  Format::setCurrencySymbolSource([] { return QString(); });
  EXPECT_EQ(Format::currency(5), "0.05");
  // A null source brings back the default symbol, which also keeps the "$" and empty sources from
  // leaking into later tests.
  Format::setCurrencySymbolSource(nullptr);
  EXPECT_EQ(Format::currency(-150), "¥-1.50");
}

TEST(Format, DateAndDateTime) {
  EXPECT_EQ(Format::date(std::nullopt), "—");
  EXPECT_EQ(Format::date(0), "—");
  EXPECT_EQ(Format::date(-1), "—");
  EXPECT_EQ(Format::dateTime(-1), "—");
  EXPECT_EQ(Format::date(1), QDateTime::fromSecsSinceEpoch(1, Qt::LocalTime).toString("yyyy-MM-dd"));
  // Built in local time so the expected text holds in every time zone. The 42 seconds are dropped,
  // not rounded.
  const qint64 at0905 = QDateTime(QDate(2026, 7, 4), QTime(9, 5, 42), Qt::LocalTime).toSecsSinceEpoch();
  EXPECT_EQ(Format::dateTime(at0905), "2026-07-04 09:05");
  EXPECT_EQ(Format::date(at0905), "2026-07-04");
  const qint64 evening = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
  EXPECT_EQ(Format::dateTime(evening), "2025-12-31 23:59");
}

enum class Sample { first, second, third };

TEST(EnumNames, TextFormAndLookups) {
  EXPECT_EQ(enumText(AppFlavor::prod), "AppFlavor.prod");
  EXPECT_EQ(enumText(UpdateStrategy::downloadAndRun), "UpdateStrategy.downloadAndRun");
  EXPECT_EQ(enumText(LocaleMode::zhTW), "LocaleMode.zhTW");
  EXPECT_EQ(enumText(ThemeMode::dark), "ThemeMode.dark");
  EXPECT_EQ(enumValueName(AppPlatform::windows), "windows");
  EXPECT_EQ(enumFromName<AppPlatform>(u"linux"), AppPlatform::linux);
  EXPECT_EQ(enumFromName<AppPlatform>(u"Linux"), std::nullopt);
  EXPECT_EQ(enumCount<LocaleMode>(), 6u);
  EXPECT_LT(LocaleMode::system, LocaleMode::koKR);
}

}  // namespace
}  // namespace vosk

// Used at global scope with the qualified name, hence the namespaces closed above and reopened
// below. The names follow the enumerator order.
VOSK_ENUM_NAMES(vosk::Sample, "first", "second", "third");

namespace vosk {
namespace {
TEST(EnumNames, OtherSubsystemsDeclareTheirOwn) {
  EXPECT_EQ(enumText(Sample::third), "Sample.third");
  EXPECT_EQ(enumFromName<Sample>(u"second"), Sample::second);
}
}  // namespace
}  // namespace vosk
