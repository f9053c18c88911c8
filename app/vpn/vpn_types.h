#pragma once
// The connection's shared value types: its status, the two modes and the records the bridge
// publishes to the session controller.
#include <QMetaType>
#include <QString>
#include <optional>

#include "app/foundation/enum_names.h"

namespace vosk {

// Declared in this order: screens compare by position.
enum class VpnStatus { disconnected, connecting, connected, disconnecting, error };

// Stored as "tun" / "system_proxy", sent to the host as "tun" / "systemProxy".
enum class TunnelMode { tun, systemProxy };

// Stored as "smart" / "proxy" (proxy is shown as global).
enum class RoutingMode { smart, proxy };

// The kinds of tunnel start failure this platform raises: the one-time set-up failed, the
// tunnel driver is missing, the firewall refused its filters, anything else.
enum class TunFailureKind { engineUnavailable, wintunUnavailable, wfpFilterBlocked, startFailed };

struct TrafficStats {
  qint64 down = 0;       // total bytes received as the host reports it
  qint64 downSpeed = 0;  // bytes per second
  friend bool operator==(const TrafficStats&, const TrafficStats&) = default;
};

struct TunFailure {
  TunFailureKind kind = TunFailureKind::startFailed;
  std::optional<QString> message;  // the host's error message
  bool wasSystemProxy = false;     // the attempt ran in system-proxy mode
};

// The three spellings of the tunnel mode: stored, on the wire to the host, and the value name.
QString tunnelModeStored(TunnelMode mode);
TunnelMode tunnelModeFromStored(const QString& stored);  // anything but "system_proxy" is tun
QString tunnelModeWire(TunnelMode mode);
QString routingModeStored(RoutingMode mode);
RoutingMode routingModeFromStored(const QString& stored);  // anything but "proxy" is smart

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::VpnStatus, "disconnected", "connecting", "connected", "disconnecting", "error");
VOSK_ENUM_NAMES(vosk::TunnelMode, "tun", "systemProxy");
VOSK_ENUM_NAMES(vosk::RoutingMode, "smart", "proxy");
VOSK_ENUM_NAMES(vosk::TunFailureKind, "engineUnavailable", "wintunUnavailable", "wfpFilterBlocked", "startFailed");

Q_DECLARE_METATYPE(vosk::VpnStatus)
Q_DECLARE_METATYPE(vosk::TrafficStats)
Q_DECLARE_METATYPE(vosk::TunFailure)
