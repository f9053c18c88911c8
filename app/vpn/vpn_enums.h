#pragma once
// Enumerations of the VPN connection control, with their value names (stored and logged).
#include "app/foundation/enum_names.h"

namespace vosk {

// The routing region of the core's base configuration.
enum class CoreRegion { cn, global };

// The IP family plan of a session's base configuration.
enum class CoreStack { dual, v4, v6 };

// The user's IP stack preference. `auto` is a keyword, hence the trailing underscore; its
// value name (stored, shown) is "auto".
enum class VpnIpStack { auto_, v4, v6 };

// Which applications the tunnel carries.
enum class PerAppMode { whitelist, blacklist, all };

// How traffic reaches the core: a TUN adapter, or the system proxy pointing at the mixed inbound.
// Stored as "tun" / "system_proxy", sent to the host as "tun" / "systemProxy".
enum class TunnelMode { tun, systemProxy };

// Smart routing (the region's rule sets decide) or everything through the proxy.
enum class RoutingMode { smart, proxy };

// The region the detection settled on.
enum class DetectedRegion { cn, global };

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::CoreRegion, "cn", "global");
VOSK_ENUM_NAMES(vosk::CoreStack, "dual", "v4", "v6");
VOSK_ENUM_NAMES(vosk::VpnIpStack, "auto", "v4", "v6");
VOSK_ENUM_NAMES(vosk::PerAppMode, "whitelist", "blacklist", "all");
VOSK_ENUM_NAMES(vosk::TunnelMode, "tun", "systemProxy");
VOSK_ENUM_NAMES(vosk::RoutingMode, "smart", "proxy");
VOSK_ENUM_NAMES(vosk::DetectedRegion, "cn", "global");
