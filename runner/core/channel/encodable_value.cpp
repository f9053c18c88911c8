/*
 * Orders two variant values by a three-way result: negative, zero or positive. The held type
 * decides first; equal types are compared by content, recursing through lists and maps, and when
 * one sequence is a prefix of the other the shorter comes first.
 */
#include "runner/core/channel/encodable_value.h"

#include <type_traits>

namespace vosk {
namespace {

template <typename T>
int CompareScalar(const T& a, const T& b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

template <typename T>
int CompareVector(const std::vector<T>& a, const std::vector<T>& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (int c = CompareScalar(a[i], b[i])) return c;
  }
  return CompareScalar(a.size(), b.size());
}

}  // namespace

int EncodableValue::Compare(const EncodableValue& lhs, const EncodableValue& rhs) {
  // Different alternatives never compare equal: an int32_t vector and an int64_t vector with the
  // same numbers are ordered by type alone.
  if (lhs.index() != rhs.index()) return lhs.index() < rhs.index() ? -1 : 1;
  return std::visit(
      [&rhs](const auto& a) -> int {
        using T = std::decay_t<decltype(a)>;
        // Cannot throw, as the indexes were found equal above.
        const T& b = std::get<T>(static_cast<const super&>(rhs));
        if constexpr (std::is_same_v<T, EncodableNull>) {
          return 0;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          const size_t n = a.size() < b.size() ? a.size() : b.size();
          // The first difference wins over length: {2} sorts after {1, 9}, while {1} sorts before
          // {1, 9}.
          for (size_t i = 0; i < n; ++i) {
            if (int c = Compare(a[i], b[i])) return c;
          }
          return CompareScalar(a.size(), b.size());
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          auto ia = a.begin();
          auto ib = b.begin();
          // Walks both maps in step, key before value: {1: 5, 2: 0} sorts before {1: 6}, since 5 <
          // 6 decides before the sizes are looked at.
          for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
            if (int c = Compare(ia->first, ib->first)) return c;
            if (int c = Compare(ia->second, ib->second)) return c;
          }
          return CompareScalar(a.size(), b.size());
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>> || std::is_same_v<T, std::vector<int32_t>> ||
                             std::is_same_v<T, std::vector<int64_t>> || std::is_same_v<T, std::vector<double>>) {
          return CompareVector(a, b);
        } else {
          return CompareScalar(a, b);
        }
      },
      static_cast<const super&>(lhs));
}

}  // namespace vosk
