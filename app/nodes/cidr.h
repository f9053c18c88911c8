#pragma once
#include "app/nodes/ipv6.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vosk {

struct Ipv4Range {
  quint32 network = 0;
  quint64 size = 0;  // 2 to the power of the host bits
  bool contains(quint32 a) const { return a >= network && quint64(a) < quint64(network) + size; }
};

struct Ipv6Range {
  Uint128 network = 0;
  int hostBits = 0;  // 1 to 128
  bool contains(Uint128 a) const {
    return a >= network && (hostBits >= 128 || ((a - network) >> hostBits) == 0);
  }
};

// Address ranges in "address/prefix" form, as the service lists a provider's networks.
class Cidr {
 public:
  // "a.b.c.d/p" with p from 0 to 32; the host bits of the address are cleared.
  static std::optional<Ipv4Range> parseV4(const QString& text);
  // "addr/p" with p from 0 to 127 (a single address is no range); host bits cleared.
  static std::optional<Ipv6Range> parseV6(const QString& text);
  // A decimal prefix length from 0 to max, digits only.
  static std::optional<int> parsePrefix(const QString& text, int max);
};

}  // namespace vosk
