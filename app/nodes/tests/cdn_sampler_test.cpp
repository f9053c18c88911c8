// Candidate sampling: random hosts over a provider's ranges, remembered good addresses and
// their neighbours, and the ranges the optimizer refuses to probe.
#include "app/foundation/build_settings.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/cdn_provider.h"
#include "app/nodes/cdn_range_policy.h"
#include "app/nodes/cdn_sampler.h"
#include "app/nodes/cidr.h"
#include "app/nodes/ipv4.h"

#include <gtest/gtest.h>

using namespace vosk;

namespace {

quint32 v4(const QString& text) { return *Ipv4::parse(text); }

bool inRange(const QString& address, const char* cidr) { return Cidr::parseV4(cidr)->contains(v4(address)); }

}  // namespace

TEST(CidrTest, ParsesBothFamiliesStrictly) {
  const auto r = Cidr::parseV4("10.1.2.3/16");
  ASSERT_TRUE(r);
  EXPECT_EQ(Ipv4::text(r->network), "10.1.0.0");
  EXPECT_EQ(r->size, 65536u);
  EXPECT_EQ(Cidr::parseV4("1.2.3.4/0")->network, 0u);
  EXPECT_EQ(Cidr::parseV4("1.2.3.4/0")->size, quint64(1) << 32);
  for (const char* bad : {"10.0.0.0", "10.0.0.0/33", "10.0.0.0/-1", "10.0.0/8", "10.0.0.256/8", "a.b.c.d/8",
                          "10.0.0.0/8/9", "10.0.0.0/ 8", "", "10.0.0.0/"})
    EXPECT_FALSE(Cidr::parseV4(bad)) << bad;
  const auto all = Cidr::parseV6("::/0");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->hostBits, 128);
  EXPECT_EQ(Cidr::parseV6("2606:4700::1/32")->network, *Ipv6::parse("2606:4700::"));
  for (const char* bad : {"2001:db8::1/128", "2001:db8::/129", "2001:db8::", "2001:zz::/32", "::ffff:1.2.3.4/96"})
    EXPECT_FALSE(Cidr::parseV6(bad)) << bad;
}

TEST(CdnSamplerTest, RandomV4SkipsTheEdgesAndTinyRanges) {
  QSet<QString> seen;
  for (int i = 0; i < 20; ++i)
    for (const QString& a : CdnSampler::randomV4({"10.0.0.0/30"}, 4, {})) seen.insert(a);
  EXPECT_EQ(seen, (QSet<QString>{"10.0.0.1", "10.0.0.2"}));
  EXPECT_TRUE(CdnSampler::randomV4({"10.0.0.0/31", "10.0.0.9/32", "junk", "2606::/32"}, 5, {}).isEmpty());
  // Distinct, at most n, never excluded.
  const QStringList got = CdnSampler::randomV4({"10.0.0.0/24"}, 50, {"10.0.0.7"});
  EXPECT_EQ(got.size(), 50);
  EXPECT_EQ(QSet<QString>(got.begin(), got.end()).size(), 50);
  EXPECT_FALSE(got.contains("10.0.0.7"));
}

TEST(CdnSamplerTest, RangesArePickedWithEqualChanceNotBySize) {
  const QStringList ranges = {"10.0.0.0/8", "172.16.0.0/16", "192.168.7.0/24"};
  int counts[3] = {0, 0, 0};
  for (int round = 0; round < 40; ++round)
    for (const QString& a : CdnSampler::randomV4(ranges, 30, {}))
      for (int i = 0; i < 3; ++i) counts[i] += inRange(a, qPrintable(ranges[i]));
  // 1,200 addresses: about 400 from each range, although the /8 is 65,536 times the /24.
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(counts[i], 300) << i;
    EXPECT_LT(counts[i], 500) << i;
  }
}

TEST(CdnSamplerTest, EveryLoopEndsAfterFiveDrawsPerWantedAddress) {
  // Two drawable hosts, both excluded: nothing comes out, and the call returns.
  EXPECT_TRUE(CdnSampler::randomV4({"10.0.0.0/30"}, 10, {"10.0.0.1", "10.0.0.2"}).isEmpty());
  EXPECT_TRUE(CdnSampler::nearV4({"10.0.0.0/30"}, {"10.0.0.1"}, 10, {"10.0.0.2", "10.0.0.3"}).isEmpty());
  EXPECT_LE(CdnSampler::randomV4({"10.0.0.0/29"}, 1000, {}).size(), 6);
  EXPECT_TRUE(CdnSampler::randomV6({"2606:4700::/127"}, 10, {"2606:4700::", "2606:4700::1"}).isEmpty());
}

TEST(CdnSamplerTest, NearV4StaysInTheSeedsSlash24ClippedToItsRange) {
  QSet<QString> wide, narrow;
  for (int i = 0; i < 30; ++i) {
    for (const QString& a : CdnSampler::nearV4({"10.1.0.0/16"}, {"10.1.2.3"}, 20, {})) wide.insert(a);
    for (const QString& a : CdnSampler::nearV4({"10.1.2.0/26"}, {"10.1.2.3"}, 20, {})) narrow.insert(a);
  }
  for (const QString& a : wide) EXPECT_TRUE(v4(a) >= v4("10.1.2.1") && v4(a) <= v4("10.1.2.255")) << qPrintable(a);
  for (const QString& a : narrow) EXPECT_TRUE(v4(a) >= v4("10.1.2.1") && v4(a) <= v4("10.1.2.63")) << qPrintable(a);
  EXPECT_TRUE(wide.contains("10.1.2.255") || wide.size() > 200);
  EXPECT_FALSE(wide.contains("10.1.2.3"));  // the seed itself is never a neighbour
  EXPECT_TRUE(CdnSampler::nearV4({"10.1.0.0/16"}, {"11.0.0.1"}, 5, {}).isEmpty());
  EXPECT_TRUE(CdnSampler::nearV4({"10.1.0.0/16"}, {}, 5, {}).isEmpty());
  EXPECT_TRUE(CdnSampler::nearV4({"10.1.0.0/16"}, {"not an ip"}, 5, {}).isEmpty());
}

TEST(CdnSamplerTest, Ipv6DrawsAreCanonicalAndExclusionIgnoresSpelling) {
  // Draws are bounded, so one call may miss an address by chance; many calls together may not.
  const QSet<QString> allowed{"2606:4700::", "2606:4700::3"};
  QSet<QString> drawn;
  for (int call = 0; call < 20; ++call) {
    const QStringList got = CdnSampler::randomV6({"2606:4700::/126"}, 4, {"2606:4700:0:0:0:0:0:1", "2606:4700::2"});
    for (const QString& a : got) EXPECT_TRUE(allowed.contains(a)) << qPrintable(a);
    drawn.unite(QSet<QString>(got.begin(), got.end()));
  }
  EXPECT_EQ(drawn, allowed);
  const QStringList near = CdnSampler::nearV6({"2606:4700::/32"}, {"2606:4700:1:2:3:4:5:6"}, 10, {});
  ASSERT_EQ(near.size(), 10);
  for (const QString& a : near) EXPECT_TRUE(a.startsWith("2606:4700:1:")) << qPrintable(a);  // 80 low bits vary
  EXPECT_EQ(CdnSampler::randomBits(0), Uint128(0));
  EXPECT_EQ(CdnSampler::randomBits(-3), Uint128(0));
  for (int i = 0; i < 50; ++i) EXPECT_LT(CdnSampler::randomBits(33), Uint128(1) << 33);
}

TEST(CdnRangePolicyTest, OnlyPublicUnicastRangesOfBoundedSize) {
  QStringList refused;
  const QStringList v4 = CdnRangePolicy::usable(
      {"104.16.0.0/13", "10.0.0.0/8", "127.0.0.0/8", "100.64.0.0/10", "169.254.1.0/24", "224.0.0.0/4",
       "0.0.0.0/0", "1.0.0.0/7", "192.0.2.0/24", "198.51.100.0/25", "203.0.113.7/32", "172.20.0.0/16", "300.1.1.1/8",
       "8.8.8.0/24", "2606:4700::/32"},
      false, &refused);
  EXPECT_EQ(v4, (QStringList{"104.16.0.0/13", "8.8.8.0/24"}));
  EXPECT_EQ(refused.size(), 12);
  EXPECT_TRUE(refused.contains("1.0.0.0/7 (too wide)"));
  EXPECT_TRUE(refused.contains("300.1.1.1/8 (malformed)"));
  EXPECT_TRUE(refused.contains("10.0.0.0/8 (not public)"));
  const QStringList v6 = CdnRangePolicy::usable(
      {"2606:4700::/32", "::/0", "fe80::/10", "fc00::/7", "ff02::/16", "::1/127", "2001:db8::/48", "2000::/12",
       "2002::/24", "2a06:98c0::/29", "4000::/16", "1.2.3.0/24"},
      true, nullptr);
  EXPECT_EQ(v6, (QStringList{"2606:4700::/32", "2a06:98c0::/29"}));
}

TEST(CdnRangePolicyTest, TheTestSettingAdmitsLoopbackOnly) {
  BuildSettings::setOverride(CdnRangePolicy::kAllowLoopbackSetting, true);
  EXPECT_EQ(CdnRangePolicy::usable({"127.0.0.0/8", "127.1.2.0/24", "126.0.0.0/7", "10.0.0.0/8"}, false, nullptr),
            (QStringList{"127.0.0.0/8", "127.1.2.0/24"}));
  EXPECT_TRUE(CdnRangePolicy::acceptsAddress("127.0.0.9", false));
  EXPECT_FALSE(CdnRangePolicy::acceptsAddress("::1", true));
  BuildSettings::clearOverrides();
  EXPECT_FALSE(CdnRangePolicy::acceptsAddress("127.0.0.9", false));
  EXPECT_TRUE(CdnRangePolicy::acceptsAddress("104.16.0.1", false));
}

TEST(CdnSampleProviderTest, RandomThenSeedsThenNeighboursEachOnce) {
  CdnProvider p = CdnProvider::fromJson(Json::parse(
      R"({"key":"cf","cidrs":["104.16.0.0/16","104.17.0.0/31","10.0.0.0/8","garbage",7,"2606:4700::/32"],"blocked_ips":["104.16.9.9"]})"));
  EXPECT_EQ(p.cidrs.size(), 6);
  EXPECT_EQ(p.cidrs[4], "7");
  EXPECT_EQ(p.speedTestUrl, "");
  const QSet<QString> blocked(p.blockedIps.begin(), p.blockedIps.end());
  const QMap<QString, QStringList> good = {{"cf|v4", {"104.16.1.1", "104.16.9.9", "192.168.1.1", "104.16.2.2"}},
                                           {"cf|v6", {"2606:4700::1"}}};
  QList<CdnCandidate> out;
  CdnOptimizer::sampleProvider(p, false, 20, blocked, good, out);
  // 20 random, the two usable seeds, and 3×2−2 = 4 neighbours of them; a random draw that
  // happens to hit a seed is listed once.
  int hits = 0;
  for (int i = 0; i < 20 && i < out.size(); ++i) hits += out[i].ip == "104.16.1.1" || out[i].ip == "104.16.2.2";
  ASSERT_EQ(out.size(), 26 - hits);
  for (const CdnCandidate& c : out) {
    EXPECT_EQ(c.providerKey, "cf");
    EXPECT_FALSE(c.isV6);
    EXPECT_TRUE(inRange(c.ip, "104.16.0.0/16")) << qPrintable(c.ip);  // never the private or blocked ones
    EXPECT_NE(c.ip, "104.16.9.9");
  }
  if (hits == 0) {
    EXPECT_EQ(out[20].ip, "104.16.1.1");
    EXPECT_EQ(out[21].ip, "104.16.2.2");
  }
  for (int i = 22 - hits; i < out.size(); ++i) EXPECT_TRUE(out[i].ip.startsWith("104.16.1.") || out[i].ip.startsWith("104.16.2."));
  QSet<QString> distinct;
  for (const CdnCandidate& c : out) distinct.insert(c.ip);
  EXPECT_EQ(distinct.size(), out.size());

  QList<CdnCandidate> v6;
  CdnOptimizer::sampleProvider(p, true, 5, blocked, good, v6);
  ASSERT_EQ(v6.size(), 5 + 1 + 2);
  EXPECT_TRUE(v6[0].isV6);
  EXPECT_EQ(v6[5].ip, "2606:4700::1");

  QList<CdnCandidate> none;
  CdnOptimizer::sampleProvider(p, false, 0, blocked, good, none);
  EXPECT_TRUE(none.isEmpty());
}

TEST(CdnSampleProviderTest, TinyRangesStillUseSeedsAndEightSeedsAskForSixteen) {
  CdnProvider tiny;
  tiny.key = "ak";
  tiny.cidrs = {"23.1.1.0/31", "23.1.1.8/32"};
  QList<CdnCandidate> out;
  CdnOptimizer::sampleProvider(tiny, false, 10, {}, {{"ak|v4", {"23.1.1.1"}}}, out);
  ASSERT_EQ(out.size(), 1);  // no random host, no new neighbour, but the seed itself
  EXPECT_EQ(out[0].ip, "23.1.1.1");

  CdnProvider big;
  big.key = "cf";
  big.cidrs = {"104.16.0.0/12"};
  QStringList seeds;
  for (int i = 0; i < 8; ++i) seeds.append(QString("104.16.%1.1").arg(i * 4));
  QList<CdnCandidate> many;
  CdnOptimizer::sampleProvider(big, false, 3, {}, {{"cf|v4", seeds}}, many);
  EXPECT_EQ(many.size(), 3 + 8 + 16);
}

TEST(CdnSampleProviderTest, HostileRangeListsGiveBoundedWork) {
  CdnProvider p;
  p.key = "cf";
  for (int i = 0; i < 20000; ++i) p.cidrs.append("104.16.0.0/24");  // one range, repeated
  p.cidrs.append(QString(1 << 20, QChar('9')) + "/8");
  p.cidrs.append("104.16.0.0/" + QString(5000, QChar('1')));
  p.cidrs.append(":::::/64");
  p.cidrs.append("[2606:4700::]/32/");
  p.cidrs.append("104.16.0.0/24, 104.17.0.0/24");
  QList<CdnCandidate> out;
  CdnOptimizer::sampleProvider(p, false, 300, {}, {}, out);
  // Hosts of the /24 at most once each, however often it is listed; 1,500 draws find nearly all.
  EXPECT_LE(out.size(), 254);
  EXPECT_GT(out.size(), 230);
  QList<CdnCandidate> v6;
  CdnOptimizer::sampleProvider(p, true, 50, {}, {}, v6);
  EXPECT_TRUE(v6.isEmpty());
}
