/*
 * Any mode other than systemProxy reads as "tun" on the wire.
 */
#include "app/vpn/vpn_types.h"

namespace vosk {

QString tunnelModeWire(TunnelMode mode) {
  return mode == TunnelMode::systemProxy ? QStringLiteral("systemProxy") : QStringLiteral("tun");
}

}  // namespace vosk
