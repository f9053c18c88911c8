/*
 * Converts between dotted IPv4 text and one 32-bit number, refusing malformed text with an empty
 * result.
 */
#include "app/nodes/ipv4.h"

#include <QStringList>

namespace vosk {

std::optional<quint32> Ipv4::parse(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return std::nullopt;
  quint32 value = 0;
  for (const QString& p : parts) {
    // Leading zeros pass and are read as decimal: "010" is 10.
    if (p.isEmpty() || p.size() > 3) return std::nullopt;
    for (const QChar c : p)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const uint octet = p.toUInt();
    if (octet > 255) return std::nullopt;
    value = (value << 8) | octet;
  }
  return value;
}

QString Ipv4::text(quint32 value) {
  return QStringLiteral("%1.%2.%3.%4").arg(value >> 24).arg((value >> 16) & 0xff).arg((value >> 8) & 0xff).arg(value & 0xff);
}

}  // namespace vosk
