#pragma once
// The connection's shared value types: its status and the records the bridge publishes to the
// session controller.
#include <QMetaType>
#include <QString>
#include <optional>

#include "app/foundation/enum_names.h"
#include "app/vpn/vpn_enums.h"

namespace vosk {

// Declared in this order: screens compare by position.
enum class VpnStatus { disconnected, connecting, connected, disconnecting, error };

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

// The tunnel mode as the host reads it ("tun" / "systemProxy"); VpnSettings keeps the stored form.
QString tunnelModeWire(TunnelMode mode);

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::VpnStatus, "disconnected", "connecting", "connected", "disconnecting", "error");
VOSK_ENUM_NAMES(vosk::TunFailureKind, "engineUnavailable", "wintunUnavailable", "wfpFilterBlocked", "startFailed");

Q_DECLARE_METATYPE(vosk::VpnStatus)
Q_DECLARE_METATYPE(vosk::TrafficStats)
Q_DECLARE_METATYPE(vosk::TunFailure)
