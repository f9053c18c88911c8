/*
 * Tests the cleaning of direct-domain entries through plain function calls, then the VPN settings
 * on a store opened in temporary folders. The fixture writes raw values under their keys, and a
 * settings object built afterwards reads them in load(), so a value has to be put before the
 * object that should see it is loaded. Setters are checked through getters, stored keys or a
 * freshly loaded object.
 */
#include "app/foundation/local_storage.h"
#include "app/vpn/direct_domain_rules.h"
#include "app/vpn/vpn_settings.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vosk;
using vosk::test::runTask;

namespace {

struct Case {
  const char* input;
  const char* normalized;
  const char* error;  // nullptr: valid
};

TEST(DirectDomainRules, NormalizeAndValidate) {
  const QString longHost = QString(250, QLatin1Char('a')) + QStringLiteral(".com");  // 254
  // 64 characters is one over the DNS limit for a label, while the whole name has 68, far below
  // 253, so the label alone causes the error.
  const QString label64 = QString(64, QLatin1Char('a')) + QStringLiteral(".com");
  const Case cases[] = {
      {"HTTPS://User:Pw@Www.Example.COM:8443/path/x?q=1#frag", "www.example.com", nullptr},
      {"  *.example.org  ", "example.org", nullptr},
      {"..example.org..", "example.org", nullptr},
      {"a_b.example.org", "a_b.example.org", nullptr},
      {"", "", "empty"},
      {"   ", "", "empty"},
      {"https://", "", "empty"},
      {"a.*.example.org", "a.*.example.org", "wildcard"},
      {"*example.org", "*example.org", "wildcard"},
      {"localhost", "localhost", "bareTld"},
      {"1.2.3.4", "1.2.3.4", "ip"},
      {"-bad.example.org", "-bad.example.org", "invalid"},
      {"bad-.example.org", "bad-.example.org", "invalid"},
      {"a.-b.org", "a.-b.org", "invalid"},
      {"a..b.org", "a..b.org", "invalid"},
      {"exa mple.org", "exa mple.org", "invalid"},
      {"bücher.de", "bücher.de", "invalid"},
      {"[2001:db8::1]", "[2001:db8::1]", "invalid"},
      {"2001:db8::1", "2001:db8::1", "invalid"},
      {"example.org:http", "example.org:http", "invalid"},
  };
  for (const auto& c : cases) {
    const QString n = DirectDomainRules::normalize(QString::fromUtf8(c.input));
    EXPECT_EQ(n, QString::fromUtf8(c.normalized)) << c.input;
    const auto err = DirectDomainRules::validate(n);
    if (c.error) {
      ASSERT_TRUE(err.has_value()) << c.input;
      EXPECT_EQ(err->key, QStringLiteral("vpn_settings.direct.err.") + QLatin1String(c.error)) << c.input;
    } else {
      EXPECT_FALSE(err.has_value()) << c.input << " " << (err ? err->key.toStdString() : "");
    }
  }
  const auto tooLong = DirectDomainRules::validate(longHost);
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(tooLong->key, "vpn_settings.direct.err.tooLong");
  ASSERT_EQ(tooLong->params.size(), 1);
  EXPECT_EQ(tooLong->params[0].second, "253");
  EXPECT_EQ(DirectDomainRules::validate(label64)->key, "vpn_settings.direct.err.invalid");
}

TEST(DirectDomainRules, SanitizeDropsInvalidRepeatsAndExcess) {
  // "A.com" and "a.com" become one entry and "bad" has no dot, so two names survive. That leaves
  // 498 of the 500 places, filled by h0 to h497.
  QStringList in{"A.com", "a.com", "bad", "b.com"};
  for (int i = 0; i < 600; ++i) in << QStringLiteral("h%1.example.org").arg(i);
  const QStringList out = DirectDomainRules::sanitizeList(in);
  ASSERT_EQ(out.size(), 500);
  EXPECT_EQ(out[0], "a.com");
  EXPECT_EQ(out[1], "b.com");
  EXPECT_EQ(out.last(), "h497.example.org");
}

class VpnSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { storage = runTask(LocalStorage::open(dirs.support())); }
  // Builds a new object on the same store, so its values can't come from an earlier object's
  // memory.
  std::unique_ptr<VpnSettings> loaded() {
    auto s = std::make_unique<VpnSettings>(*storage);
    s->load();
    return s;
  }
  void put(const QString& key, nlohmann::json value) { runTask(storage->write(key, std::move(value))); }
  // Declared before storage and so destroyed after it: the store must not outlive the folders it
  // was opened in.
  test::TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
};

TEST_F(VpnSettingsTest, Defaults) {
  auto s = loaded();
  EXPECT_EQ(s->region(), CoreRegion::global);
  EXPECT_FALSE(s->regionLocked());
  EXPECT_EQ(s->ipStack(), VpnIpStack::auto_);
  EXPECT_EQ(s->tunSettings(), TunSettings{});
  EXPECT_EQ(s->perAppMode(), PerAppMode::all);
  EXPECT_EQ(s->mixedPort(), 2080);
  EXPECT_TRUE(s->directDomains().isEmpty());
}

TEST_F(VpnSettingsTest, LegacyFallbacksAndStoredValues) {
  // Both stack keys are present and disagree: vpn.ip_stack wins, and vpn.ipv6 counts once that key
  // is removed below.
  put("vpn.ip_stack", "v6");
  put("vpn.ipv6", false);
  put("vpn.proxy_all_apps", false);
  // The text "true" is accepted as a flag, while an unknown stack name and an MTU of 70000 load as
  // unset.
  put("tun.strict_route", "true");
  put("tun.stack", "bogus");
  put("tun.mtu", 70000);
  put("vpn.region", "cn");
  auto s = loaded();
  EXPECT_EQ(s->ipStack(), VpnIpStack::v6);
  EXPECT_EQ(s->perAppMode(), PerAppMode::whitelist);
  EXPECT_EQ(s->tunSettings().strictRoute, std::optional<bool>(true));
  EXPECT_FALSE(s->tunSettings().stack);
  EXPECT_FALSE(s->tunSettings().mtu);
  EXPECT_EQ(s->region(), CoreRegion::cn);

  runTask(storage->remove("vpn.ip_stack"));
  put("vpn.ipv6", true);
  EXPECT_EQ(loaded()->ipStack(), VpnIpStack::v6);
  put("vpn.region", "mars");
  EXPECT_EQ(loaded()->region(), CoreRegion::global);
}

TEST_F(VpnSettingsTest, MixedPortOutOfRangeLoadsDefault) {
  for (auto value : {nlohmann::json(0), nlohmann::json(70000), nlohmann::json("abc")}) {
    put("vpn.mixed.port", value);
    EXPECT_EQ(loaded()->mixedPort(), 2080) << value.dump();
  }
  // A port stored as digits in text is accepted, so "abc" above falls back for not being a number,
  // not for being text.
  put("vpn.mixed.port", "3128");
  EXPECT_EQ(loaded()->mixedPort(), 3128);
}

TEST_F(VpnSettingsTest, BrokenListsKeepDefaultsAndDirectDomainsAreCleaned) {
  put("vpn.per_app.packages", "not json");
  put("vpn.per_app.exclude_packages", "{\"a\":1}");
  // The list is stored as JSON text. Of its five items "bad" has no dot, "good.com" repeats the
  // lower-cased first one and 7 is not a string, which leaves two in their original order.
  put("vpn.direct_domains", "[\"Good.COM\",\"bad\",\"good.com\",7,\"x.org\"]");
  auto s = loaded();
  EXPECT_TRUE(s->perAppPackages().isEmpty());
  EXPECT_TRUE(s->perAppExcluded().isEmpty());
  EXPECT_EQ(s->directDomains(), QStringList({"good.com", "x.org"}));
}

TEST_F(VpnSettingsTest, WritersStoreTheKeyTable) {
  auto s = loaded();
  runTask(s->setTunStack(QStringLiteral("gvisor")));
  runTask(s->setTunStack(QStringLiteral("nope")));  // ignored
  runTask(s->setTunMtu(1400));
  runTask(s->setTunMtu(0));  // ignored
  runTask(s->setStrictRoute(false));
  EXPECT_EQ(storage->readString("tun.stack"), "gvisor");
  EXPECT_EQ(storage->readInt("tun.mtu"), 1400);
  EXPECT_EQ(storage->readString("tun.strict_route"), "false");
  // Clearing stores an empty string, and an unset strict route counts as on, although false was
  // stored just before.
  runTask(s->setStrictRoute(std::nullopt));
  EXPECT_EQ(storage->readString("tun.strict_route"), "");
  EXPECT_TRUE(s->strictRouteOn());
  EXPECT_EQ(s->tunSettings().stack, std::optional<QString>("gvisor"));

  runTask(s->resetTunSettings());
  EXPECT_EQ(s->tunSettings(), TunSettings{});
  // The fallback of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(storage->readInt("tun.mtu", -1), 0);

  // Unlike the MTU setter, which ignores 0, this one stores the default port.
  runTask(s->setMixedPort(0));
  EXPECT_EQ(storage->readInt("vpn.mixed.port"), 2080);
  runTask(s->setIpStack(VpnIpStack::auto_));
  EXPECT_EQ(storage->readString("vpn.ip_stack"), "auto");

  // The repeat is dropped and the rest sorted by character code, which puts "C" before "a".
  runTask(s->savePerAppSelection({"b", "a", "b", "C"}));
  EXPECT_EQ(s->perAppPackages(), QStringList({"C", "a", "b"}));
  EXPECT_EQ(storage->readString("vpn.per_app.packages"), "[\"C\",\"a\",\"b\"]");
}

// "Reset all" and then the client closing: the settings object goes while the first of its
// writes is out; the reset still reaches every key, through the store alone.
TEST_F(VpnSettingsTest, AResetOutlivedByItsSettingsStillResetsEveryKey) {
  put("tun.stack", "gvisor");
  put("tun.strict_route", "false");
  put("tun.mtu", 1400);
  auto s = loaded();
  test::TaskProbe<void> reset(s->resetTunSettings());
  // Were the reset already finished here, destroying the settings object next would prove nothing
  // about one still under way.
  ASSERT_FALSE(reset.done());
  s.reset();
  ASSERT_TRUE(test::detail::spinUntil([&] { return reset.done(); }, 5000));
  EXPECT_NO_THROW(reset.get());
  // Flushing and reopening makes the reads below come from what was saved, not from the old
  // store's memory.
  runTask(storage->flushed());
  storage.reset();
  storage = runTask(LocalStorage::open(dirs.support()));
  EXPECT_EQ(storage->readString("tun.stack"), "");
  EXPECT_EQ(storage->readString("tun.strict_route"), "");
  EXPECT_EQ(storage->readInt("tun.mtu", -1), 0);
}

TEST_F(VpnSettingsTest, RegionLockBlocksDetection) {
  put("vpn.region_locked", true);
  auto s = loaded();
  runTask(s->setRegionUnlessLocked(CoreRegion::cn));
  EXPECT_EQ(s->region(), CoreRegion::global);
  // The getter would not show a write that reached the store alone, so the key is checked too.
  EXPECT_FALSE(storage->contains("vpn.region"));
}

TEST_F(VpnSettingsTest, DirectDomainAddImportLimit) {
  auto s = loaded();
  // No value means success. The entry is kept as "example.com", which makes the next add a
  // duplicate.
  EXPECT_FALSE(runTask(s->addDirectDomain("https://Example.com:8443/x")).has_value());
  EXPECT_TRUE(runTask(s->addDirectDomain("example.com")).has_value());  // duplicate
  EXPECT_TRUE(runTask(s->addDirectDomain("nope")).has_value());
  QStringList many;
  for (int i = 0; i < 494; ++i) many << QStringLiteral("d%1.org").arg(i);
  // Blank lines count neither as added nor as skipped; the second d0.org is the one skipped. With
  // the entry added above, 1 + 494 gives 495, which leaves room for 5 of the next 10.
  auto r = runTask(s->importDirectDomains(many.join('\n') + "\n\n  \nd0.org\n"));
  EXPECT_EQ(r.added, 494);
  EXPECT_EQ(r.skipped, 1);
  ASSERT_EQ(s->directDomains().size(), 495);
  QStringList ten;
  for (int i = 0; i < 10; ++i) ten << QStringLiteral("n%1.net").arg(i);
  r = runTask(s->importDirectDomains(ten.join('\n')));
  EXPECT_EQ(r.added, 5);
  EXPECT_EQ(r.skipped, 5);
  EXPECT_TRUE(runTask(s->addDirectDomain("one-more.org")).has_value());  // limit
  EXPECT_EQ(loaded()->directDomains().size(), 500);
  runTask(s->clearDirectDomains());
  EXPECT_TRUE(loaded()->directDomains().isEmpty());
}

}  // namespace
