// The optimizer's stored results, its good-address memory, failure handling and reports.
#include "app/foundation/local_storage.h"
#include "app/nodes/cdn_api.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/ipv6.h"
#include "app/service/models/server_node.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vosk;
using namespace vosk::test;
using nlohmann::json;

namespace {

class RecordingCdnApi : public CdnApi {
 public:
  RecordingCdnApi() : CdnApi(nullptr) {}
  QCoro::Task<void> report(Json body) override {
    bodies.push_back(body);
    if (fail) throw std::runtime_error("offline");
    co_return;
  }
  std::vector<Json> bodies;
  bool fail = false;
};

ServerNode node(qint64 id, const char* provider) {
  ServerNode n;
  n.id = id;
  if (provider) n.cdnProvider = QString::fromLatin1(provider);
  return n;
}

CdnPingResult ping(const char* ip, const char* provider, bool v6, int ms) {
  return CdnPingResult{CdnCandidate{QString::fromLatin1(ip), QString::fromLatin1(provider), v6}, ms};
}

class CdnStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage = runTask(LocalStorage::open(dirs.support()));
    optimizer = std::make_unique<CdnOptimizer>(&api, storage.get(), &clock);
  }
  void settle() {
    QCoreApplication::processEvents();
    runTask(storage->flushed());
  }
  // A fresh optimizer over the same store file, as after a restart.
  std::unique_ptr<CdnOptimizer> reopen() {
    settle();
    storage.reset();
    storage = runTask(LocalStorage::open(dirs.support()));
    auto o = std::make_unique<CdnOptimizer>(&api, storage.get(), &clock);
    o->loadCache();
    return o;
  }
  void store(const char* key, const char* text) { runTask(storage->write(QString::fromLatin1(key), json::parse(text))); }

  TempAppDirs dirs;
  FakeClock clock;
  RecordingCdnApi api;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<CdnOptimizer> optimizer;
};

}  // namespace

TEST(Ipv6Test, CanonicalText) {
  const std::pair<const char*, const char*> cases[] = {
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"0:0:0:0:0:0:0:0", "::"},
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
      {"1:0:2:0:3:0:4:0", "1:0:2:0:3:0:4:0"},
      {"[::1]", "::1"},
      {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
      {"2001:db8::12345", "2001:db8::12345"},
      {"1::2::3", "1::2::3"},
      {"1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8:9"},
      {"fe80:0000::0001", "fe80::1"},
      {"1.2.3.4", "1.2.3.4"},
      {"::", "::"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Ipv6::canonical(in), out) << in;
  EXPECT_EQ(Ipv6::expand(*Ipv6::parse("2001:db8::1")), "2001:0db8:0000:0000:0000:0000:0000:0001");
  EXPECT_FALSE(Ipv6::parse("g::1"));
  EXPECT_FALSE(Ipv6::parse(":"));
}

TEST_F(CdnStoreTest, SetsSurviveARestartInTheCurrentForm) {
  OptimizedNodeSet set;
  set.country = "JP";
  set.v4 = OptimizedNodeEntry{7, "cf", "104.16.0.9", 93.5};
  set.v6 = OptimizedNodeEntry{7, "cf", "2606:4700::9", std::nullopt};
  set.testedAtMs = 1'767'225'600'123;
  optimizer->putEntry("JP", set);
  optimizer->saveEntries();
  auto again = reopen();
  ASSERT_TRUE(again->entryFor("JP"));
  EXPECT_EQ(*again->entryFor("JP"), set);
  const json stored = *storage->read(CdnOptimizer::kEntriesKey, LocalStorage::Type::Map);
  EXPECT_EQ(stored["JP"]["tested_at"], 1'767'225'600'123);  // milliseconds, never seconds
  EXPECT_EQ(stored["JP"]["v4"]["speed_mbps"], 93.5);
  EXPECT_FALSE(stored["JP"]["v6"].contains("speed_mbps"));
}

TEST_F(CdnStoreTest, LoadSkipsUnreadableSetsAndReadsTheFlatForm) {
  store(CdnOptimizer::kEntriesKey, R"({
    "flat": {"country":"SG","tested_at":5,"source_node_id":3,"cdn_provider_key":"cf",
             "optimized_ip_v4":"1.1.1.9","speed_mbps_v4":12,"optimized_ip_v6":"2606::1"},
    "plain": {"country":"KR","tested_at":6,"source_node_id":4,"cdn_provider_key":"ak","optimized_ip":"2.2.2.2","speed_mbps":3.5},
    "onlyV6": {"country":"TW","tested_at":7,"source_node_id":5,"cdn_provider_key":"ak","optimized_ip":null,"optimized_ip_v6":"2606::2"},
    "US": {"country":"US","tested_at":8,"v6":{"source_node_id":1,"provider_key":"cf","ip":"2606::3"}},
    "noCountry": {"tested_at":1,"v4":{"source_node_id":1,"provider_key":"cf","ip":"1.1.1.1"}},
    "secondsText": {"country":"X","tested_at":"8"},
    "badSpeed": {"country":"X","tested_at":1,"v4":{"source_node_id":1,"provider_key":"cf","ip":"1.1.1.1","speed_mbps":"fast"}},
    "badFamily": {"country":"X","tested_at":1,"v4":[1]},
    "flatNoSource": {"country":"X","tested_at":1,"cdn_provider_key":"cf","optimized_ip":"1.1.1.1"},
    "list": [1,2]
  })");
  auto o = reopen();
  EXPECT_EQ(o->entries().keys(), (QStringList{"US", "flat", "onlyV6", "plain"}));
  const OptimizedNodeSet flat = *o->entryFor("flat");
  EXPECT_EQ(flat.country, "SG");  // the key names the entry, the field the country
  EXPECT_EQ(flat.v4, (OptimizedNodeEntry{3, "cf", "1.1.1.9", 12.0}));
  EXPECT_FALSE(flat.v6);  // a flat object yields one family, v4 first
  EXPECT_EQ(o->entryFor("plain")->v4, (OptimizedNodeEntry{4, "ak", "2.2.2.2", 3.5}));
  EXPECT_FALSE(o->entryFor("onlyV6")->v4);
  EXPECT_EQ(o->entryFor("onlyV6")->v6->ip, "2606::2");
  // The next save writes the current form.
  o->saveEntries();
  settle();
  const json stored = *storage->read(CdnOptimizer::kEntriesKey, LocalStorage::Type::Map);
  EXPECT_EQ(stored["flat"]["v4"]["provider_key"], "cf");
  EXPECT_FALSE(stored["flat"].contains("optimized_ip_v4"));
  EXPECT_FALSE(stored.contains("list"));
}

TEST_F(CdnStoreTest, PruneKeepsFamiliesWhoseSourceStillMatches) {
  const auto put = [&](const char* country, std::optional<OptimizedNodeEntry> v4, std::optional<OptimizedNodeEntry> v6) {
    optimizer->putEntry(country, OptimizedNodeSet{country, v4, v6, 1});
  };
  put("A", OptimizedNodeEntry{1, "cf", "1.0.0.1", {}}, OptimizedNodeEntry{2, "cf", "2606::1", {}});
  put("B", OptimizedNodeEntry{-5, "cf", "1.0.0.2", {}}, std::nullopt);        // negative source
  put("C", OptimizedNodeEntry{3, "cf", "1.0.0.3", {}}, std::nullopt);         // provider changed
  put("D", OptimizedNodeEntry{1, "cf", "1.0.0.4", {}}, std::nullopt);         // untouched
  put("E", std::nullopt, std::nullopt);                                       // no family: left alone
  put("F", OptimizedNodeEntry{1, "cf", "1.0.0.6", {}}, OptimizedNodeEntry{9, "cf", "2606::6", {}});
  int changes = 0;
  QObject::connect(optimizer.get(), &CdnOptimizer::entriesChanged, [&] { ++changes; });
  optimizer->pruneEntries({node(1, "cf"), node(2, "cf"), node(3, "ak"), node(-5, "cf"), node(9, nullptr)});
  EXPECT_EQ(optimizer->entries().keys(), (QStringList{"A", "D", "E", "F"}));
  EXPECT_TRUE(optimizer->entryFor("F")->v4);
  EXPECT_FALSE(optimizer->entryFor("F")->v6);
  EXPECT_EQ(changes, 1);
  // A set without families is stored without family keys, which reads as the older flat form
  // without its source: it does not come back.
  auto again = reopen();
  EXPECT_EQ(again->entries().keys(), (QStringList{"A", "D", "F"}));
  // Nothing to prune: no change, no notification.
  optimizer->pruneEntries({node(1, "cf"), node(2, "cf"), node(9, "ak"), node(9, "cf")});
  EXPECT_EQ(changes, 1);
}

TEST_F(CdnStoreTest, GoodAddressesMergeBestFirstAndCapAtEight) {
  store(CdnOptimizer::kGoodIpsKey, R"({"JP":{"cf|v4":["9.9.9.1","1.0.0.2"],"cf|v6":"bad","ak|v4":["5.5.5.5"]},"KR":{"cf|v4":["1.0.0.2"]}})");
  QList<CdnPingResult> v4;
  for (int i = 1; i <= 12; ++i) v4.append(ping(qPrintable(QString("1.0.0.%1").arg(i)), "cf", false, i));
  const QList<CdnPingResult> v6 = {ping("2606:4700:0:0:0:0:0:1", "cf", true, 3)};
  optimizer->saveGoodIps("JP", v4, v6, ping("1.0.0.2", "cf", false, 2), std::nullopt);
  settle();
  const auto good = optimizer->goodIpsFor("JP");
  EXPECT_EQ(good["cf|v4"], (QStringList{"1.0.0.2", "1.0.0.1", "1.0.0.3", "1.0.0.4", "1.0.0.5", "1.0.0.6", "1.0.0.7", "1.0.0.8"}));
  EXPECT_EQ(good["cf|v6"], QStringList{"2606:4700::1"});
  EXPECT_EQ(good["ak|v4"], QStringList{"5.5.5.5"});
  EXPECT_EQ(optimizer->goodIpsFor("KR")["cf|v4"], QStringList{"1.0.0.2"});
  EXPECT_TRUE(optimizer->goodIpsFor("none").isEmpty());
}

TEST_F(CdnStoreTest, AFailedCopyForgetsItsAddressDropsItsFamilyAndReportsOncePerTenMinutes) {
  store(CdnOptimizer::kGoodIpsKey,
        R"({"JP":{"cf|v6":["2606:4700::1","2606:4700::2"]},"KR":{"cf|v6":["2606:4700::1"]},"US":{"x":[1]}})");
  optimizer->putEntry("JP", OptimizedNodeSet{"JP", OptimizedNodeEntry{1, "cf", "1.0.0.1", {}},
                                             OptimizedNodeEntry{1, "cf", "2606:4700::1", {}}, 1});
  optimizer->setVpnActive([] { return true; });
  optimizer->setLocalStack([] { return std::optional<NetworkStack>(NetworkStack::dual); });
  api.fail = true;  // a failing report changes nothing

  optimizer->onOptimizedNodeFailed("JP", QString("2606:4700:0::1"), true, QString("cf"));
  settle();
  EXPECT_EQ(optimizer->goodIpsFor("JP")["cf|v6"], QStringList{"2606:4700::2"});
  EXPECT_FALSE(optimizer->goodIpsFor("KR").contains("cf|v6"));
  EXPECT_EQ(optimizer->goodIpsFor("US")["x"], QStringList{"1"});
  EXPECT_FALSE(optimizer->entryFor("JP")->v6);
  ASSERT_EQ(api.bodies.size(), 1u);
  EXPECT_EQ(JsonText::compact(api.bodies[0]),
            R"({"country":"JP","event":"connect_failed","vpn_active":true,"local_stack":"dual",)"
            R"("entries":[{"family":"v6","provider":"cf","ip":"2606:4700:0::1"}]})");

  clock.advance(599'000);
  optimizer->onOptimizedNodeFailed("JP", QString("2606:4700:0::1"), false, QString("cf"));
  settle();
  EXPECT_EQ(api.bodies.size(), 1u);
  EXPECT_FALSE(optimizer->entryFor("JP"));  // the last family went: the country goes
  clock.advance(1'000);
  optimizer->setLocalStack({});
  optimizer->onOptimizedNodeFailed("JP", QString("2606:4700:0::1"), true, QString("cf"));
  settle();
  ASSERT_EQ(api.bodies.size(), 2u);
  EXPECT_FALSE(api.bodies[1].contains("local_stack"));
  // Without a provider nothing is reported.
  optimizer->onOptimizedNodeFailed("JP", QString("9.9.9.9"), false, std::nullopt);
  settle();
  EXPECT_EQ(api.bodies.size(), 2u);
}

TEST_F(CdnStoreTest, SuccessReportCarriesScaledSpeedsOfTheWinners) {
  optimizer->reportSuccess("JP", NetworkStack::unknown, std::nullopt, std::nullopt, 1, 1);
  settle();
  EXPECT_TRUE(api.bodies.empty());
  optimizer->reportSuccess("JP", NetworkStack::v6Only, std::nullopt, ping("2606::1", "cf", true, 41), 0, 10.1234);
  settle();
  ASSERT_EQ(api.bodies.size(), 1u);
  EXPECT_EQ(JsonText::compact(api.bodies[0]),
            R"({"country":"JP","event":"success","vpn_active":false,"local_stack":"v6",)"
            R"("entries":[{"family":"v6","provider":"cf","ip":"2606::1","latency_ms":41,"speed_mbps":30.37}]})");
}
