#pragma once
// The lenient reading rules every reply record shares. The provider's replies are loosely
// typed (numbers as text, flags as 0/1 or "true"), so each field names the rule it is read by
// and wrong types give the rule's fallback instead of an error; only text fields are strict
// (JsonTypeError).
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// A JSON number that keeps integers and decimals apart.
struct JsonNumber {
  bool isInteger = true;
  qint64 integer = 0;
  double decimal = 0.0;

  static JsonNumber ofInt(qint64 v) { return {true, v, 0.0}; }
  static JsonNumber ofDouble(double v) { return {false, 0, v}; }
  double toDouble() const { return isInteger ? double(integer) : decimal; }
  qint64 truncated() const;  // toward zero, clamped to the 64-bit range
  bool operator==(const JsonNumber& o) const { return isInteger == o.isInteger && integer == o.integer && decimal == o.decimal; }
};

class JsonRead {
 public:
  // The member of an object, or nullptr when the key is missing or `object` is no object.
  static const Json* find(const Json& object, const char* key);

  // int: an integer as is; a decimal truncated toward zero; any other value's text parsed as a
  // base-10 integer without trimming; 0 for missing, null or anything that does not parse.
  static qint64 asInt(const Json* value);
  static qint64 asInt(const Json& object, const char* key) { return asInt(find(object, key)); }
  // int?: as asInt, but missing, null or unparseable give none.
  static std::optional<qint64> asNum(const Json* value);
  static std::optional<qint64> asNum(const Json& object, const char* key) { return asNum(find(object, key)); }
  // flag: a bool as is; a number when not 0; the text "1" or "true" in any letter case.
  static bool asFlag(const Json* value);
  static bool asFlag(const Json& object, const char* key) { return asFlag(find(object, key)); }
  // true-or-1: the boolean true or the number 1 (also 1.0); nothing else, not even the text "1".
  static bool isTrueOrOne(const Json* value);
  static bool isTrueOrOne(const Json& object, const char* key) { return isTrueOrOne(find(object, key)); }
  // text: a string, or `fallback` for missing and null; any other type throws JsonTypeError.
  static QString text(const Json& object, const char* key, const QString& fallback = QString());
  // text?: as text, but missing and null give none.
  static std::optional<QString> optText(const Json& object, const char* key);
  // object: the member when it is a JSON object, else none.
  static std::optional<Json> object(const Json& object, const char* key);
  // A non-empty string, else none.
  static std::optional<QString> asNonEmptyText(const Json* value);
  // An integer as is, a decimal truncated, a string parsed as an integer; anything else none.
  static std::optional<qint64> asIntLenient(const Json* value);
  // number-or-0: a number as is; anything else's text trimmed and parsed as an integer, else as
  // a decimal; 0 when neither parses.
  static JsonNumber asNumOrZero(const Json* value);
  // ref-text: null gives none; a non-text value its text form; a non-empty text as is; "" none.
  static std::optional<QString> asRefText(const Json* value);
  // trimmed-text: a string trimmed at both ends; anything else none.
  static std::optional<QString> asTrimmedText(const Json* value);

  // The text form of any value: a string as is, anything else its JSON text.
  static QString textForm(const Json& value);
  // Base-10 integer with an optional sign and nothing else around it.
  static std::optional<qint64> parseInteger(const QString& text);
  // A decimal number (plain or with exponent), nothing around it.
  static std::optional<double> parseDecimal(const QString& text);
  // Truncates toward zero and clamps to the 64-bit range (NaN gives 0).
  static qint64 truncate(double value);
  // The JSON type's name for error texts ("number", "boolean", ...).
  static QString typeName(const Json& value);
};

}  // namespace vosk
