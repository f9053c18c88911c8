#pragma once
// The value type that crosses the channels between host and application. It is a closed set
// of kinds; 32-bit and 64-bit integers are distinct kinds. On the wire an integer that fits in
// 32 bits always travels as a 32-bit integer (whatever kind it was given as), so a reader that
// accepts only 32-bit integers sees every small number, and only larger ones arrive as 64-bit.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vosk {

class EncodableValue;

// The null kind. Deliberately without a three-way comparison: std::variant's operator<=> checks
// its alternatives in order and stops at the first that has none, so it never recurses into
// the list and map kinds, which contain EncodableValue itself.
struct EncodableNull {
  friend bool operator==(EncodableNull, EncodableNull) { return true; }
  friend bool operator<(EncodableNull, EncodableNull) { return false; }
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

namespace internal {
using EncodableVariant = std::variant<EncodableNull, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                                      std::vector<double>, EncodableList, EncodableMap>;
}  // namespace internal

class EncodableValue : public internal::EncodableVariant {
 public:
  using super = internal::EncodableVariant;
  using super::super;
  using super::operator=;

  EncodableValue() = default;
  // Without this, a string literal would silently become a bool.
  explicit EncodableValue(const char* string) : super(std::string(string)) {}
  EncodableValue& operator=(const char* string) {
    super::operator=(std::string(string));
    return *this;
  }

  bool IsNull() const { return std::holds_alternative<EncodableNull>(*this); }

  // An integer of either width, widened to 64 bits. Only valid when IsInteger().
  bool IsInteger() const { return std::holds_alternative<int32_t>(*this) || std::holds_alternative<int64_t>(*this); }
  int64_t LongValue() const {
    if (const auto* v = std::get_if<int32_t>(this)) return *v;
    return std::get<int64_t>(*this);
  }

  // Orders by kind, then by value; lists and maps lexicographically. Written out instead of
  // using std::variant's operators, whose three-way form cannot see through the recursion.
  static int Compare(const EncodableValue& lhs, const EncodableValue& rhs);

  friend bool operator<(const EncodableValue& lhs, const EncodableValue& rhs) { return Compare(lhs, rhs) < 0; }
  friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) { return Compare(lhs, rhs) == 0; }
  friend bool operator!=(const EncodableValue& lhs, const EncodableValue& rhs) { return Compare(lhs, rhs) != 0; }
};

// Looks up a string key of a map; null when absent.
inline const EncodableValue* FindKey(const EncodableMap& map, const char* key) {
  auto it = map.find(EncodableValue(std::string(key)));
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace vosk
