/*
 * Parses range texts into a masked network address plus a size or host-bit count, with nullopt for
 * malformed text. Both parsers share parsePrefix and clear the host bits, so a text may name any
 * address of its range.
 */
#include "app/nodes/cidr.h"

#include "app/nodes/ipv4.h"

#include <QStringList>

namespace vosk {

std::optional<int> Cidr::parsePrefix(const QString& text, int max) {
  // At most three digits keep toInt from overflowing.
  if (text.isEmpty() || text.size() > 3) return std::nullopt;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const int p = text.toInt();
  if (p > max) return std::nullopt;
  return p;
}

std::optional<Ipv4Range> Cidr::parseV4(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('/'));
  if (parts.size() != 2) return std::nullopt;
  const auto address = Ipv4::parse(parts[0]);
  const auto prefix = parsePrefix(parts[1], 32);
  if (!address || !prefix) return std::nullopt;
  // Shifting 32 bits by 32 is undefined, hence the separate case for /0. A /20 gives mask
  // 0xFFFFF000 and size 4096.
  const quint32 mask = *prefix == 0 ? 0u : ~quint32(0) << (32 - *prefix);
  return Ipv4Range{*address & mask, quint64(1) << (32 - *prefix)};
}

std::optional<Ipv6Range> Cidr::parseV6(const QString& text) {
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  if (slash < 0) return std::nullopt;
  const auto address = Ipv6::parse(text.left(slash));
  const auto prefix = parsePrefix(text.mid(slash + 1), 128);
  if (!address || !prefix) return std::nullopt;
  const int hostBits = 128 - *prefix;
  if (hostBits <= 0) return std::nullopt;
  const Uint128 mask = *prefix == 0 ? Uint128(0) : ~Uint128(0) << hostBits;
  return Ipv6Range{*address & mask, hostBits};
}

}  // namespace vosk
