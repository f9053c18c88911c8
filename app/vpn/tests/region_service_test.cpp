/*
 * Checks how device signals become a country verdict, and how that verdict selects the core
 * region. The first tests call the static rules directly with tables of input. The later ones run
 * a service over temporary storage, with its locale, platform channel and echo probe replaced by
 * lambdas. A detection gathers signals, decides, and may write device.country, detected.region and
 * vpn.region, which a later service on the same storage starts from.
 */
#include "app/foundation/json_file_store.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/vpn/region_service.h"
#include "app/vpn/site_region_source.h"
#include "app/vpn/vpn_settings.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vosk;
using vosk::test::runTask;

namespace {

// Null becomes nullopt, but "" stays a present, empty string, so the tables can test absent and
// empty input separately.
std::optional<QString> opt(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

TEST(RegionDecide, RulesInOrder) {
  // Each row is built so that an earlier rule beats a later one. A stored CN wins over a trusted
  // US address, but a stored US gives way to device region CN. An address counts only when
  // trusted: "cn" untrusted leaves the stored DE in place.
  struct Row {
    const char *override_, *sticky, *ip;
    bool trusted;
    const char *region, *tz, *lang, *sim, *echo;
    struct {
      const char* country;
      const char* source;
      // persist tells whether the country is to be stored: a CN address with Asia/Shanghai is kept
      // (ip_tz), with Europe/Berlin it is not (ip). needsEcho asks for another decision once an
      // echo answer exists: Asia/Urumqi with en-US sets it, and the same row with echo CN gives
      // CN.
      bool persist, needsEcho;
    } expected;
  } rows[] = {
      {"us", "CN", "CN", true, "CN", nullptr, nullptr, nullptr, nullptr, {"US", "override", true, false}},
      {nullptr, "CN", "US", true, "US", nullptr, nullptr, nullptr, nullptr, {"CN", "sticky", false, false}},
      {nullptr, "US", nullptr, false, "CN", nullptr, nullptr, nullptr, nullptr, {"CN", "region", true, false}},
      {nullptr, nullptr, nullptr, false, nullptr, "Asia/Shanghai", "zh_Hans_HK", nullptr, nullptr, {"CN", "tz_lang", true, false}},
      {nullptr, nullptr, nullptr, false, nullptr, "Asia/Shanghai", "zh-TW", "cn", nullptr, {"CN", "sim", true, false}},
      {nullptr, nullptr, " cn ", true, nullptr, "Asia/Shanghai", "en-US", nullptr, nullptr, {"CN", "ip_tz", true, false}},
      {nullptr, nullptr, "cn", true, nullptr, "Europe/Berlin", "en-US", nullptr, nullptr, {"CN", "ip", false, false}},
      {nullptr, nullptr, "cn", true, nullptr, nullptr, "en-US", nullptr, nullptr, {"CN", "ip", false, false}},
      {nullptr, nullptr, nullptr, false, nullptr, "Asia/Urumqi", "en-US", nullptr, "CN", {"CN", "echo", true, false}},
      {nullptr, nullptr, nullptr, false, nullptr, "Asia/Urumqi", "en-US", nullptr, nullptr, {nullptr, "cached", false, true}},
      {nullptr, nullptr, nullptr, false, "JP", "Asia/Urumqi", nullptr, nullptr, nullptr, {"JP", "region", true, true}},
      {nullptr, "DE", "cn", false, nullptr, nullptr, nullptr, nullptr, nullptr, {"DE", "cached", false, false}},
      {nullptr, nullptr, "us", true, "JP", nullptr, nullptr, nullptr, nullptr, {"US", "ip", true, false}},
      {"", nullptr, nullptr, false, nullptr, nullptr, nullptr, nullptr, nullptr, {nullptr, "cached", false, false}},
  };
  for (const auto& r : rows) {
    // The echo answer is not part of the signals; it is passed to decide on its own.
    const RegionSignals in{opt(r.ip), r.trusted, opt(r.region), opt(r.tz), opt(r.lang), opt(r.sim)};
    RegionDecision d = RegionService::decide(opt(r.override_), opt(r.sticky), in, opt(r.echo));
    RegionDecision e{opt(r.expected.country), QString::fromUtf8(r.expected.source), r.expected.persist, r.expected.needsEcho};
    EXPECT_EQ(d, e) << r.expected.source << " got " << d.country.value_or("-").toStdString() << "/"
                    << d.source.toStdString();
  }
}

TEST(RegionDecide, MainlandLanguageTags) {
  // Case and separator do not matter. The script outranks the territory, so zh_Hans_HK passes here
  // while zh-Hant-CN fails below.
  for (const char* yes : {"zh", "zh-CN", "zh_CN", "zh_Hans_HK", "ZH-cn", "zh-Hans"})
    EXPECT_TRUE(RegionService::isMainlandLanguage(opt(yes))) << yes;
  for (const char* no : {"zh-TW", "zh-Hant-CN", "en-CN", "", "en-US", "zh_HK"})
    EXPECT_FALSE(RegionService::isMainlandLanguage(opt(no))) << no;
  EXPECT_FALSE(RegionService::isMainlandLanguage(std::nullopt));
}

TEST(RegionDecide, LocaleNamesOfBothPlatforms) {
  struct Row {
    const char* locale;
    const char* region;
    const char* tag;
  } rows[] = {
      {"zh_CN.UTF-8", "CN", "zh-CN"}, {"zh-CN", nullptr, "zh-CN"}, {"zh-TW", nullptr, "zh-TW"},
      {"en-US", nullptr, "en-US"},    {"en_US", "US", "en-US"},     {"C", nullptr, "C"},
      {"", nullptr, nullptr},         {"sr_RS.UTF-8@latin", "RS", "sr-RS"}, {"xx_yy", nullptr, "xx-yy"},
  };
  for (const auto& r : rows) {
    const DeviceRegionSignals s = RegionService::signalsFromLocale(QString::fromUtf8(r.locale));
    // Only the underscore form yields a region: "zh_CN.UTF-8" gives CN, "zh-CN" gives none. The
    // territory must also be upper case, as "xx_yy" shows.
    EXPECT_EQ(s.region, opt(r.region)) << r.locale;
    // The tag drops encoding and modifier and uses a dash: "sr_RS.UTF-8@latin" becomes "sr-RS". An
    // empty locale has no tag at all.
    EXPECT_EQ(s.languageTag, opt(r.tag)) << r.locale;
    // A locale name says nothing about time zone, SIM or VPN, so these stay unset.
    EXPECT_FALSE(s.timezone);
    EXPECT_FALSE(s.simCountry);
    EXPECT_FALSE(s.vpnSuspected);
  }
}

// Gives each test its own storage directory. Calling make again on the same storage stands for a
// restart of the app.
class RegionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage = runTask(LocalStorage::open(dirs.support()));
    settings = std::make_unique<VpnSettings>(*storage);
  }
  // Settings are loaded here, so values a test wants in place at start must be written to storage
  // before this call.
  std::unique_ptr<RegionService> make(const QString& locale) {
    settings->load();
    auto s = std::make_unique<RegionService>(*storage, *settings);
    s->setLocaleSource([locale] { return locale; });
    // The channel fails as on a platform without the plugin, which leaves the locale as the source
    // of signals. The co_return after the throw is never reached, but it makes the lambda a
    // coroutine, so the exception surfaces when the task is awaited and not at the call.
    s->setSignalsChannel([]() -> QCoro::Task<std::optional<QVariantMap>> {
      throw std::runtime_error("MissingPluginException(No implementation found for method getSignals)");
      co_return std::nullopt;
    });
    // Init comes after the sources are set and picks up the stored state: with CN stored, isCn is
    // true before any detection.
    s->init();
    return s;
  }
  // Members are destroyed in reverse order, so settings goes before the storage it was built on,
  // and the directory goes last.
  test::TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<VpnSettings> settings;
};

TEST_F(RegionServiceTest, WindowsAndLinuxLocalesGiveTheirVerdicts) {
  struct Row {
    const char* locale;
    const char* country;
    bool cn;
  } rows[] = {{"zh_CN.UTF-8", "CN", true}, {"zh-CN", nullptr, false}, {"zh-TW", nullptr, false},
              {"en-US", nullptr, false},   {"en_US", "US", false},    {"tlh-QO", nullptr, false}};
  for (const auto& r : rows) {
    // Without the erase, the CN stored by the first row would be sticky and decide the rows after
    // it.
    runTask(storage->erase());
    auto s = make(QString::fromUtf8(r.locale));
    EXPECT_EQ(runTask(s->detect(std::nullopt, false)), opt(r.country)) << r.locale;
    EXPECT_EQ(s->isCn(), r.cn) << r.locale;
    EXPECT_EQ(storage->readString("detected.region"), r.cn ? "cn" : "global") << r.locale;
    EXPECT_EQ(settings->region(), r.cn ? CoreRegion::cn : CoreRegion::global) << r.locale;
  }
}

// The verdict, the detected region and the applied one reach the file in one write: the boot
// waits for one write instead of three in a row, and a crash keeps all of them or none.
TEST_F(RegionServiceTest, TheVerdictAndTheRegionItSelectsReachTheFileInOneWrite) {
  auto s = make("en_US.UTF-8");
  // Earlier writes must be finished first, or they would be counted below.
  runTask(storage->flushed());
  const QString dataFile = storage->dataFilePath();
  std::atomic<int> writes{0};
  // Returning false lets the write go ahead; the hook only counts writes to the data file.
  JsonFileStore::setWriteFaultForTesting([&](const QString& path) {
    if (path == dataFile) ++writes;
    return false;
  });
  const auto verdict = runTask(s->detect(QStringLiteral("JP")));
  // The hook refers to locals of this test, so it is removed before they go out of scope.
  JsonFileStore::setWriteFaultForTesting({});
  EXPECT_EQ(verdict, opt("JP"));
  EXPECT_EQ(writes.load(), 1);
  // A second open of the same directory reads what reached the disk, not the first instance's
  // memory.
  const auto reopened = runTask(LocalStorage::open(dirs.support()));
  EXPECT_EQ(reopened->readString("device.country"), "JP");
  EXPECT_EQ(reopened->readString("detected.region"), "global");
  EXPECT_EQ(reopened->readString("vpn.region"), "global");
}

TEST_F(RegionServiceTest, StickyChinaWinsAndNothingIsStored) {
  runTask(storage->write("device.country", "CN"));
  auto s = make("en_US.UTF-8");
  EXPECT_TRUE(s->isCn());
  // Locale and address both point to US, yet the stored CN decides.
  EXPECT_EQ(runTask(s->detect(QStringLiteral("us"))), "CN");
  EXPECT_EQ(s->source(), "sticky");
  EXPECT_EQ(storage->readString("vpn.region"), "cn");
}

TEST_F(RegionServiceTest, ServerOverrideAppliedThenCleared) {
  auto s = make("zh_CN.UTF-8");
  runTask(s->applyServerOverride(QStringLiteral("  us ")));
  EXPECT_EQ(storage->readString("device.country_override"), "US");
  EXPECT_EQ(storage->readString("device.country"), "US");
  EXPECT_EQ(s->source(), "override");
  EXPECT_FALSE(s->isCn());
  EXPECT_EQ(settings->region(), CoreRegion::global);
  // The override also holds against the zh_CN locale in a later detection.
  EXPECT_EQ(runTask(s->detect(std::nullopt)), "US");

  runTask(s->applyServerOverride(QStringLiteral("cn")));
  EXPECT_TRUE(s->isCn());
  // Clearing the override leaves "" under its key but keeps device.country at CN, which is then
  // sticky for the next service.
  runTask(s->applyServerOverride(std::nullopt));
  EXPECT_EQ(storage->readString("device.country_override"), "");
  EXPECT_EQ(storage->readString("device.country"), "CN");
  auto next = make("en_US");
  EXPECT_EQ(runTask(next->detect(QStringLiteral("us"))), "CN");
  EXPECT_EQ(next->source(), "sticky");
}

TEST_F(RegionServiceTest, RegisteredServiceAnswersTheDeviceRegion) {
  EXPECT_FALSE(RegionService::deviceRegionOrNull());
  runTask(storage->write("device.country", "DE"));
  auto s = make("en_US");
  // The registry gets a plain pointer while the test keeps ownership, so the entry must be removed
  // before s is destroyed.
  ServiceRegistry::instance().putExternal<RegionService>(s.get());
  EXPECT_EQ(RegionService::deviceRegionOrNull(), "DE");
  ServiceRegistry::instance().remove<RegionService>();
}

struct FakeSite : SiteRegionSource {
  int calls = 0;
  bool fail = false;
  QCoro::Task<std::optional<QString>> refreshClientIpRegion() override {
    // Counted before the throw, so failed refreshes are included.
    ++calls;
    if (fail) throw std::runtime_error("site refresh failed");
    co_return QStringLiteral("CN");
  }
};

TEST_F(RegionServiceTest, DetectionAfterDisconnect) {
  auto s = make("en_US");
  FakeSite site;
  RegionService::refreshAfterDisconnect();  // nothing registered
  ServiceRegistry::instance().putExternal<RegionService>(s.get());
  RegionService::refreshAfterDisconnect();  // no site configuration
  ServiceRegistry::instance().putExternal<SiteRegionSource>(&site);
  site.fail = true;
  RegionService::refreshAfterDisconnect();
  // The refresh returns nothing to await, so the test waits for its effect in storage.
  ASSERT_TRUE(test::detail::spinUntil([&] { return storage->contains("detected.region"); }, 5000));
  EXPECT_EQ(s->source(), "region");  // the second detection, without an address
  EXPECT_FALSE(s->isCn());
  site.fail = false;
  RegionService::refreshAfterDisconnect();
  ASSERT_TRUE(test::detail::spinUntil([&] { return s->isCn(); }, 5000));
  EXPECT_EQ(s->source(), "ip");
  RegionService::refreshAfterDisconnect();  // already cn: nothing
  // One failed and one successful refresh: the last call returned without asking the site.
  EXPECT_EQ(site.calls, 2);
  ServiceRegistry::instance().remove<SiteRegionSource>();
  ServiceRegistry::instance().remove<RegionService>();
}

TEST_F(RegionServiceTest, LockedRegionOnlyAnswers) {
  runTask(storage->write("vpn.region_locked", true));
  runTask(storage->write("device.country", "JP"));
  auto s = make("zh_CN.UTF-8");
  // Address and locale both say CN, but a locked region makes detect return the stored JP and
  // write neither region key.
  EXPECT_EQ(runTask(s->detect(QStringLiteral("CN"))), "JP");
  EXPECT_FALSE(storage->contains("detected.region"));
  EXPECT_FALSE(storage->contains("vpn.region"));
}

TEST_F(RegionServiceTest, ChannelSignalsAndTheEchoProbeRunOnce) {
  auto s = make("en_US");
  s->setSignalsChannel([]() -> QCoro::Task<std::optional<QVariantMap>> {
    // The map holds a number as region and a string as vpn_suspected, which detection must get
    // through. The padded time zone is still recognised and leads to the echo probe.
    co_return QVariantMap{{"region", 5}, {"timezone", " Asia/Urumqi "}, {"language_tag", "en-US"}, {"sim_country", ""},
                          {"vpn_suspected", "true"}};
  });
  int probes = 0;
  s->setEchoProbe([&probes]() -> QCoro::Task<std::optional<QString>> {
    ++probes;
    co_return QStringLiteral("CN");
  });
  EXPECT_EQ(runTask(s->detect(std::nullopt)), "CN");
  EXPECT_EQ(s->source(), "echo");
  EXPECT_EQ(storage->readString("device.country"), "CN");
  // With the stored CN gone, the second detection cannot end at the sticky rule; the count of 1
  // shows that the service does not repeat the probe.
  runTask(storage->remove("device.country"));
  runTask(s->detect(std::nullopt));
  EXPECT_EQ(probes, 1);
}

}  // namespace
