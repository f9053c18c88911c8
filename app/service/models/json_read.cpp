/*
 * Turns loosely typed JSON values into integers, decimals, flags and texts, with one function per
 * reading rule. Keyed calls go through find(), which folds a missing key and a non-object into
 * nullptr, so the readers treat both as absent. JSON numbers are narrowed by integerOf(), which
 * clamps instead of wrapping, and digit texts go through parseInteger() or parseDecimal(). A wrong
 * type throws only in optText(), and in text(), which is built on it.
 */
#include "app/service/models/json_read.h"

#include "app/service/models/json_type_error.h"

#include <cmath>
#include <limits>

namespace vosk {
namespace {

// is_number_integer() is also true for unsigned values, so those are split off and clamped:
// 18446744073709551615 gives 9223372036854775807, not -1. The result is none only for a value that
// is no number.
std::optional<qint64> integerOf(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<qint64>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<quint64>();
    return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
  }
  if (v.is_number_float()) return JsonRead::truncate(v.get<double>());
  return std::nullopt;
}

}  // namespace

qint64 JsonNumber::truncated() const { return isInteger ? integer : JsonRead::truncate(decimal); }

// The pointer refers into `object`, so it is valid only while that object lives unchanged.
const Json* JsonRead::find(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

qint64 JsonRead::truncate(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  constexpr double kMax = 9.2233720368547748e18;  // 2^63
  // 2^63 is one above the largest qint64, so the bound itself must clamp too; casting it would be
  // undefined.
  if (value >= kMax) return std::numeric_limits<qint64>::max();
  if (value <= -kMax) return std::numeric_limits<qint64>::min();
  return qint64(std::trunc(value));
}

std::optional<qint64> JsonRead::parseInteger(const QString& text) {
  // The longest qint64 takes 20 characters with its sign, so 24 leaves room for a few leading
  // zeros.
  if (text.isEmpty() || text.size() > 24) return std::nullopt;
  qsizetype i = 0;
  if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) i = 1;
  if (i == text.size()) return std::nullopt;
  // Checked by hand because toLongLong() would also accept spaces around the digits.
  for (qsizetype k = i; k < text.size(); ++k)
    if (text[k] < QLatin1Char('0') || text[k] > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const qint64 v = text.toLongLong(&ok, 10);
  // Digits beyond 64 bits give none here, whereas a JSON number of that size is clamped.
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> JsonRead::parseDecimal(const QString& text) {
  if (text.isEmpty() || text.size() > 64) return std::nullopt;
  for (const QChar c : text)
    if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+') ||
          c == QLatin1Char('e') || c == QLatin1Char('E')))
      return std::nullopt;  // no "inf", "nan" or hex forms
  // The filter above limits only the characters; a malformed order such as "1-2" is caught by
  // `ok`.
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QString JsonRead::textForm(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  // The replace handler substitutes invalid UTF-8, where the default one would throw.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString JsonRead::typeName(const Json& value) { return QString::fromLatin1(value.type_name()); }

qint64 JsonRead::asInt(const Json* value) { return asNum(value).value_or(0); }

std::optional<qint64> JsonRead::asNum(const Json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (auto i = integerOf(*value)) return i;
  // Only a text can hold digits; a boolean, an object or an array never parse.
  if (!value->is_string()) return std::nullopt;
  // Text is stricter than a number: "2.5" gives none, while the number 2.5 gives 2.
  return parseInteger(textForm(*value));
}

bool JsonRead::asFlag(const Json* value) {
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  // Decimals are tested before integerOf() can truncate them: 0.5 would become 0 and read as
  // false.
  if (value->is_number_float()) return value->get<double>() != 0.0;
  if (value->is_number()) return integerOf(*value).value_or(0) != 0;
  if (value->is_string()) {
    const QString s = textForm(*value);
    return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  }
  return false;
}

bool JsonRead::isTrueOrOne(const Json* value) {
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  // Compared untruncated, so 1.5 does not pass as 1.
  if (value->is_number_float()) return value->get<double>() == 1.0;
  if (value->is_number()) return integerOf(*value) == 1;
  return false;
}

QString JsonRead::text(const Json& object, const char* key, const QString& fallback) {
  return optText(object, key).value_or(fallback);
}

std::optional<QString> JsonRead::optText(const Json& object, const char* key) {
  const Json* v = find(object, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string())
    throw JsonTypeError(QString::fromLatin1(key), QStringLiteral("expected text, got ") + typeName(*v));
  return QString::fromStdString(v->get_ref<const std::string&>());
}

std::optional<Json> JsonRead::object(const Json& object, const char* key) {
  const Json* v = find(object, key);
  if (!v || !v->is_object()) return std::nullopt;
  return *v;
}

std::optional<QString> JsonRead::asNonEmptyText(const Json* value) {
  // Only "" counts as empty; a text of spaces is returned as it is.
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<qint64> JsonRead::asIntLenient(const Json* value) {
  if (!value) return std::nullopt;
  if (auto i = integerOf(*value)) return i;
  if (value->is_string()) return parseInteger(textForm(*value));
  return std::nullopt;
}

JsonNumber JsonRead::asNumOrZero(const Json* value) {
  if (value && value->is_number_float()) return JsonNumber::ofDouble(value->get<double>());
  if (value && value->is_number()) return JsonNumber::ofInt(*integerOf(*value));
  if (!value) return JsonNumber::ofInt(0);
  const QString text = textForm(*value).trimmed();
  // The integer form goes first so that "12" stays an integer. "12.5" falls to the decimal, and so
  // does a run of 20 nines, which does not fit 64 bits.
  if (auto i = parseInteger(text)) return JsonNumber::ofInt(*i);
  if (auto d = parseDecimal(text)) return JsonNumber::ofDouble(*d);
  return JsonNumber::ofInt(0);
}

std::optional<QString> JsonRead::asRefText(const Json* value) {
  if (!value || value->is_null()) return std::nullopt;
  const QString text = textForm(*value);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

std::optional<QString> JsonRead::asTrimmedText(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  // A blank string gives an empty text, not none.
  return textForm(*value).trimmed();
}

}  // namespace vosk
