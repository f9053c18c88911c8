#pragma once
#include <QString>
#include <optional>

namespace vosk {

// The TUN adapter's settings, replaced as a whole on every change. Unset members leave the
// choice to the configuration builder ("mixed" stack, strict route on) or to the core (MTU).
struct TunSettings {
  std::optional<QString> stack;     // "system", "gvisor" or "mixed"
  std::optional<bool> strictRoute;  // unset means on
  std::optional<int> mtu;           // 1..65535

  static bool isValidStack(const QString& name);
  static bool isValidMtu(qint64 mtu) { return mtu >= 1 && mtu <= 65535; }

  friend bool operator==(const TunSettings&, const TunSettings&) = default;
};

}  // namespace vosk
