#pragma once
#include "app/nodes/ipv6.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace vosk {

// Random candidate addresses spread over a provider's ranges, and random neighbours of
// addresses that worked before. Every loop stops after 5 draws per wanted address, so ranges
// that are mostly excluded or too small give fewer addresses instead of spinning.
class CdnSampler {
 public:
  // Up to n distinct dotted addresses from the IPv4 range texts (/31 and /32 give none; the
  // first and last address of a range are never drawn). Ranges are picked with equal chance.
  static QStringList randomV4(const QStringList& ranges, int n, const QSet<QString>& exclude);
  // Up to n distinct canonical addresses from the IPv6 range texts.
  static QStringList randomV6(const QStringList& ranges, int n, const QSet<QString>& exclude);
  // Up to n distinct addresses in the /24 of each seed, clipped to the seed's range.
  static QStringList nearV4(const QStringList& ranges, const QStringList& seeds, int n, const QSet<QString>& exclude);
  // Up to n distinct addresses sharing all but the lowest (at most 80) host bits of each seed.
  static QStringList nearV6(const QStringList& ranges, const QStringList& seeds, int n, const QSet<QString>& exclude);
  // A uniformly random value of b bits (0 when b <= 0).
  static Uint128 randomBits(int b);
  // A uniform draw in [0, m) for 1 <= m <= 2^32, from the one shared, platform-seeded source.
  static quint64 draw(quint64 m);
};

}  // namespace vosk
