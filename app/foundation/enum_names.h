#pragma once
// Value names and the common text form ("Type.value") of the application's enumerations, so
// that log lines and stored values agree everywhere. An enumeration opts in with
// VOSK_ENUM_NAMES(Type, "value0", "value1", ...), listing the names in declaration order
// (the enumerators must be 0, 1, 2, ...). Stored and wire values remain the owner's own strings.
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace vosk {

template <typename E>
struct EnumNames;  // specialised by VOSK_ENUM_NAMES

template <typename E>
QString enumValueName(E value) {
  const auto& names = EnumNames<E>::values;
  const auto index = static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(value));
  return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

// The type name without its namespace ("VpnStatus").
template <typename E>
QString enumTypeName() {
  const QString full = QString::fromLatin1(EnumNames<E>::type);
  const auto colon = full.lastIndexOf(QLatin1Char(':'));
  return colon < 0 ? full : full.mid(colon + 1);
}

// "VpnStatus.connected".
template <typename E>
QString enumText(E value) {
  return enumTypeName<E>() + QLatin1Char('.') + enumValueName(value);
}

// The value whose name is `name` (exact match), if any.
template <typename E>
std::optional<E> enumFromName(QStringView name) {
  const auto& names = EnumNames<E>::values;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (name == QLatin1String(names[i])) return static_cast<E>(i);
  return std::nullopt;
}

template <typename E>
constexpr std::size_t enumCount() {
  return EnumNames<E>::values.size();
}

}  // namespace vosk

#define VOSK_ENUM_NAMES(Type, ...)                                              \
  template <>                                                                   \
  struct vosk::EnumNames<Type> {                                                \
    static constexpr const char* type = #Type;                                  \
    static constexpr auto values = std::to_array<const char*>({__VA_ARGS__});   \
  }
