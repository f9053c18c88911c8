#include "app/vpn/vpn_types.h"

namespace vosk {

QString tunnelModeStored(TunnelMode mode) {
  return mode == TunnelMode::systemProxy ? QStringLiteral("system_proxy") : QStringLiteral("tun");
}

TunnelMode tunnelModeFromStored(const QString& stored) {
  return stored == QLatin1String("system_proxy") ? TunnelMode::systemProxy : TunnelMode::tun;
}

QString tunnelModeWire(TunnelMode mode) {
  return mode == TunnelMode::systemProxy ? QStringLiteral("systemProxy") : QStringLiteral("tun");
}

QString routingModeStored(RoutingMode mode) {
  return mode == RoutingMode::proxy ? QStringLiteral("proxy") : QStringLiteral("smart");
}

RoutingMode routingModeFromStored(const QString& stored) {
  return stored == QLatin1String("proxy") ? RoutingMode::proxy : RoutingMode::smart;
}

}  // namespace vosk
