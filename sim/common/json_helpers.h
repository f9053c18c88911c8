#pragma once
// Small readers over nlohmann::json for the stand-ins (header-only and std-only, so the stand-in
// core still builds as a Windows DLL with nothing but the compiler and that one header).
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vosk::sim::json {

using Value = nlohmann::json;

// Nullopt for text that is not one well-formed JSON value; never throws.
inline std::optional<Value> Parse(const std::string& text) {
  Value parsed = Value::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// The member `key` of an object, or null when there is none (or `value` is no object).
inline const Value* Find(const Value& value, const std::string& key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

inline std::string StringOr(const Value& value, const std::string& key, const std::string& fallback = std::string()) {
  const Value* v = Find(value, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

// Whole numbers as they are, fractions cut toward zero; `fallback` for anything else or a number
// an int64 cannot hold.
inline int64_t IntOr(const Value& value, const std::string& key, int64_t fallback) {
  const Value* v = Find(value, key);
  if (!v) return fallback;
  if (v->is_number_unsigned()) {
    const uint64_t n = v->get<uint64_t>();
    return n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(n) : fallback;
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) return static_cast<int64_t>(d);
  }
  return fallback;
}

// A JSON string literal (quotes included) for UTF-8 text; bytes that are not UTF-8 become U+FFFD.
inline std::string Quote(const std::string& text) {
  return Value(text).dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace vosk::sim::json
