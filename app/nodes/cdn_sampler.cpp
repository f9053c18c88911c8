/*
 * Draws random addresses as text, either across whole ranges or close to known seeds. The four
 * sampling methods parse the range texts, skipping malformed ones and the other family, then hand
 * collect a function that picks a range or window and an offset in it; collect drops excluded and
 * repeated results. Randomness comes from one engine without a lock, so draws must not run on
 * several threads at once.
 */
#include "app/nodes/cdn_sampler.h"

#include "app/nodes/cidr.h"
#include "app/nodes/ipv4.h"

#include <QList>
#include <algorithm>
#include <random>

namespace vosk {
namespace {

std::mt19937_64& source() {
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

QList<Ipv4Range> v4Ranges(const QStringList& texts) {
  QList<Ipv4Range> out;
  for (const QString& t : texts)
    if (!t.contains(QLatin1Char(':')))
      if (const auto r = Cidr::parseV4(t)) out.append(*r);
  return out;
}

QList<Ipv6Range> v6Ranges(const QStringList& texts) {
  QList<Ipv6Range> out;
  for (const QString& t : texts)
    if (t.contains(QLatin1Char(':')))
      if (const auto r = Cidr::parseV6(t)) out.append(*r);
  return out;
}

// Exclusions are compared as strings, and one IPv6 address can be written in several ways, so they
// are brought to one spelling first.
QSet<QString> canonicalSet(const QSet<QString>& set) {
  QSet<QString> out;
  for (const QString& s : set) out.insert(Ipv6::canonical(s));
  return out;
}

// Draws up to 5n times, keeping new addresses that are not excluded, until n are held.
template <typename Next>
QStringList collect(int n, const QSet<QString>& exclude, Next next) {
  QStringList out;
  if (n <= 0) return out;
  QSet<QString> seen;
  // The cap matters for small ranges: a /30 offers 2 addresses, so asking for 10 ends after 50
  // draws with 2 at most.
  const qint64 draws = qint64(n) * 5;
  for (qint64 i = 0; i < draws && out.size() < n; ++i) {
    const QString address = next();
    if (exclude.contains(address) || seen.contains(address)) continue;
    seen.insert(address);
    out.append(address);
  }
  return out;
}

}  // namespace

quint64 CdnSampler::draw(quint64 m) {
  if (m <= 1) return 0;
  // The distribution includes both ends, hence the minus one; m above 2^32 is cut to 2^32.
  return std::uniform_int_distribution<quint64>(0, std::min<quint64>(m, quint64(1) << 32) - 1)(source());
}

Uint128 CdnSampler::randomBits(int b) {
  Uint128 value = 0;
  while (b > 0) {
    // Pieces of at most 30 bits stay within the limit of draw; 80 bits are built as 30, 30 and 20.
    const int d = std::min(b, 30);
    value = (value << d) + draw(quint64(1) << d);
    b -= d;
  }
  return value;
}

QStringList CdnSampler::randomV4(const QStringList& texts, int n, const QSet<QString>& exclude) {
  QList<Ipv4Range> ranges = v4Ranges(texts);
  ranges.removeIf([](const Ipv4Range& r) { return r.size <= 2; });
  if (ranges.isEmpty()) return {};
  return collect(n, exclude, [&] {
    const Ipv4Range& r = ranges[qsizetype(draw(quint64(ranges.size())))];
    // With size 256 the offset runs from 1 to 254. The filter above keeps size - 2 from being 0 or
    // wrapping below it.
    return Ipv4::text(quint32(r.network + 1 + draw(r.size - 2)));
  });
}

QStringList CdnSampler::randomV6(const QStringList& texts, int n, const QSet<QString>& exclude) {
  const QList<Ipv6Range> ranges = v6Ranges(texts);
  if (ranges.isEmpty()) return {};
  return collect(n, canonicalSet(exclude), [&] {
    const Ipv6Range& r = ranges[qsizetype(draw(quint64(ranges.size())))];
    return Ipv6::text(r.network + randomBits(r.hostBits));
  });
}

QStringList CdnSampler::nearV4(const QStringList& texts, const QStringList& seeds, int n, const QSet<QString>& exclude) {
  const QList<Ipv4Range> ranges = v4Ranges(texts);
  if (ranges.isEmpty() || seeds.isEmpty()) return {};
  struct Window {
    quint64 first, size;
  };
  QList<Window> windows;
  for (const QString& s : seeds) {
    const auto seed = Ipv4::parse(s);
    if (!seed) continue;
    const auto range = std::find_if(ranges.begin(), ranges.end(), [&](const Ipv4Range& r) { return r.contains(*seed); });
    if (range == ranges.end()) continue;
    const quint64 base = *seed & 0xFFFFFF00u;
    // For a seed in a /26 that starts at .64, first is .65 and end is .128, so .65 to .127 can be
    // drawn. A /32 leaves nothing and is skipped.
    const quint64 first = std::max(base + 1, quint64(range->network) + 1);
    const quint64 end = std::min(base + 256, quint64(range->network) + range->size);
    if (end == 0 || end - 1 < first) continue;
    windows.append({first, end - first});
  }
  if (windows.isEmpty()) return {};
  QSet<QString> excluded = exclude;
  // Seeds are excluded so that only new neighbours come back.
  for (const QString& s : seeds) excluded.insert(s);
  return collect(n, excluded, [&] {
    const Window& w = windows[qsizetype(draw(quint64(windows.size())))];
    return Ipv4::text(quint32(w.first + draw(w.size)));
  });
}

QStringList CdnSampler::nearV6(const QStringList& texts, const QStringList& seeds, int n, const QSet<QString>& exclude) {
  const QList<Ipv6Range> ranges = v6Ranges(texts);
  if (ranges.isEmpty() || seeds.isEmpty()) return {};
  struct Window {
    Uint128 base;
    int bits;
  };
  QList<Window> windows;
  for (const QString& s : seeds) {
    const auto seed = Ipv6::parse(s);
    if (!seed) continue;
    const auto range = std::find_if(ranges.begin(), ranges.end(), [&](const Ipv6Range& r) { return r.contains(*seed); });
    if (range == ranges.end()) continue;
    // The smaller count keeps the window inside the range: 96 host bits give 80, so the seed's top
    // 48 bits stay fixed, while a /64 is drawn over whole.
    const int bits = std::min(range->hostBits, 80);
    windows.append({*seed & (~Uint128(0) << bits), bits});
  }
  if (windows.isEmpty()) return {};
  QSet<QString> excluded = canonicalSet(exclude);
  for (const QString& s : seeds) excluded.insert(Ipv6::canonical(s));
  return collect(n, excluded, [&] {
    const Window& w = windows[qsizetype(draw(quint64(windows.size())))];
    return Ipv6::text(w.base + randomBits(w.bits));
  });
}

}  // namespace vosk
