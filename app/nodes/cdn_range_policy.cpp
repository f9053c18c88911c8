/*
 * Filters range texts and single addresses before they are probed. A text is parsed first and then
 * checked against fixed lists of reserved blocks; a single address goes through the same checks as
 * a range of one. IPv4 accepts whatever no reserved block touches, while IPv6 must also lie inside
 * 2000::/3. A range is kept or refused whole, never trimmed.
 */
#include "app/nodes/cdn_range_policy.h"

#include "app/foundation/build_settings.h"
#include "app/nodes/ipv4.h"

namespace vosk {
namespace {

struct V4Block {
  const char* cidr;
};
// Address space that is not public unicast.
constexpr V4Block kReservedV4[] = {
    {"0.0.0.0/8"},      {"10.0.0.0/8"},      {"100.64.0.0/10"},   {"127.0.0.0/8"},    {"169.254.0.0/16"},
    {"172.16.0.0/12"},  {"192.0.0.0/24"},    {"192.0.2.0/24"},    {"192.88.99.0/24"}, {"192.168.0.0/16"},
    {"198.18.0.0/15"},  {"198.51.100.0/24"}, {"203.0.113.0/24"},  {"224.0.0.0/4"},    {"240.0.0.0/4"},
};
// Inside the global unicast block 2000::/3: documentation, benchmarking and the tunnelling
// prefixes that embed other (possibly private) addresses.
constexpr V4Block kReservedV6[] = {
    {"2001::/32"}, {"2001:2::/48"}, {"2001:db8::/32"}, {"2002::/16"}, {"3fff::/20"},
};

bool allowLoopback() { return BuildSettings::boolean(QString::fromLatin1(CdnRangePolicy::kAllowLoopbackSetting)); }

bool overlaps(const Ipv4Range& a, const Ipv4Range& b) {
  return quint64(a.network) < quint64(b.network) + b.size && quint64(b.network) < quint64(a.network) + a.size;
}

// Shifting a 128-bit value by 128 is undefined, so a range with all bits free is handled
// separately. With 0 host bits the result is the network address itself, which acceptsAddress
// relies on.
Uint128 lastOf(const Ipv6Range& r) {
  return r.hostBits >= 128 ? ~Uint128(0) : r.network + ((Uint128(1) << r.hostBits) - 1);
}

bool overlaps(const Ipv6Range& a, const Ipv6Range& b) { return a.network <= lastOf(b) && b.network <= lastOf(a); }

}  // namespace

bool CdnRangePolicy::acceptsV4(const Ipv4Range& range) {
  const bool loopbackOk = allowLoopback();
  const Ipv4Range loopback = *Cidr::parseV4(QStringLiteral("127.0.0.0/8"));
  if (loopbackOk && loopback.contains(range.network) && quint64(range.network) + range.size <= quint64(loopback.network) + loopback.size)
    return true;
  for (const V4Block& b : kReservedV4)
    if (overlaps(range, *Cidr::parseV4(QString::fromLatin1(b.cidr)))) return false;
  return true;
}

bool CdnRangePolicy::acceptsV6(const Ipv6Range& range) {
  const Ipv6Range global = *Cidr::parseV6(QStringLiteral("2000::/3"));
  if (!global.contains(range.network) || !global.contains(lastOf(range))) return false;
  for (const V4Block& b : kReservedV6)
    if (overlaps(range, *Cidr::parseV6(QString::fromLatin1(b.cidr)))) return false;
  return true;
}

QStringList CdnRangePolicy::usable(const QStringList& texts, bool isV6, QStringList* refused) {
  QStringList out;
  const auto refuse = [&](const QString& text, const char* why) {
    if (refused) refused->append(text + QStringLiteral(" (") + QLatin1String(why) + QLatin1Char(')'));
  };
  for (const QString& text : texts) {
    if (text.contains(QLatin1Char(':')) != isV6) continue;
    if (isV6) {
      const auto range = Cidr::parseV6(text);
      if (!range) refuse(text, "malformed");
      else if (128 - range->hostBits < kMinPrefixV6) refuse(text, "too wide");
      else if (!acceptsV6(*range)) refuse(text, "not public");
      else out.append(text);
    } else {
      const auto range = Cidr::parseV4(text);
      // Syntax, width and reserved space are checked in this order, and the first failure gives
      // the reason. A /8 has 2^24 addresses and passes the width check; a /7 has 2^25 and is too
      // wide.
      if (!range) refuse(text, "malformed");
      else if (range->size > (quint64(1) << (32 - kMinPrefixV4))) refuse(text, "too wide");
      else if (!acceptsV4(*range)) refuse(text, "not public");
      else out.append(text);
    }
  }
  return out;
}

bool CdnRangePolicy::acceptsAddress(const QString& address, bool isV6) {
  if (isV6) {
    const auto value = Ipv6::parse(address);
    return value && acceptsV6(Ipv6Range{*value, 0}) ;
  }
  const auto value = Ipv4::parse(address);
  return value && acceptsV4(Ipv4Range{*value, 1});
}

}  // namespace vosk
