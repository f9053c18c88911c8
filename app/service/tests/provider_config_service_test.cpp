// The configuration bundle and the site configuration against the local provider, with their
// cached copies in LocalStorage.
#include "app/foundation/local_storage.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/config_api.h"
#include "app/service/data/site_config_service.h"
#include "service_fixture.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

constexpr const char* kBundle = "/api/v1/app/config/bundle";
constexpr const char* kBundleFull = "/api/v1/app/config/bundleFull";
constexpr const char* kSite = "/api/v1/app/config/site";

// The base SetUp must run first, because ConfigApi is given the address of the stack's api.
// Members are destroyed in reverse order, so `api` and `storage` go before `dirs`, and the store
// is gone before the object that owns its folder.
class ConfigServiceTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    storage = runTask(LocalStorage::open(dirs.support()));
    api = std::make_unique<ConfigApi>(&stack->api());
  }
  // Gives a fault that answers with an HTTP error code. It is used up by one request, so a test
  // injects another before each refresh that has to fail.
  sim::Fault status(int code) {
    sim::Fault f;
    f.httpStatus = code;
    return f;
  }
  // Changes only the named fields of the reply's data, so the rest of the provider's answer stays
  // as it was.
  sim::Fault patch(nlohmann::json data) {
    sim::Fault f;
    f.dataPatch = std::move(data);
    return f;
  }

  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<ConfigApi> api;
};

}  // namespace

TEST_F(ConfigServiceTest, BundleLoadsCachesAndKeepsWhatItReceived) {
  AppConfigBundleService bundle(api.get(), storage.get());
  int changes = 0;
  // Counts the change signals: the first refresh must give one, and the later reply without
  // `items` must not add another.
  QObject::connect(&bundle, &AppConfigBundleService::itemsChanged, [&] { ++changes; });
  runTask(bundle.refresh());
  EXPECT_TRUE(bundle.loaded());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bundle.speedtestUrl(), "http://127.0.0.1/speedtest/10mb.bin");
  // Each default is the opposite of the expected value, so a key that was missing or not
  // understood would fail the check. The absent key further down must return its default.
  EXPECT_TRUE(bundle.flagOf("app.feature.enable_node_export", false));   // "1"
  EXPECT_TRUE(bundle.flagOf("app.feature.show_discount_label", false));  // 1
  EXPECT_FALSE(bundle.flagOf("app.feature.enable_cdn_optimize", true));
  EXPECT_TRUE(bundle.flagOf("app.feature.absent", true));
  ASSERT_TRUE(AppConfigBundleService::readList(bundle.item("app.connection.quick_links")));
  EXPECT_EQ(AppConfigBundleService::readList(bundle.item("app.connection.quick_links"))->size(), 2u);
  const QString cached = storage->readString(AppConfigBundleService::kCacheKey);
  // The cached text is compared as parsed JSON, so its spacing does not matter.
  EXPECT_EQ(JsonText::parse(cached.toUtf8()).value(), bundle.items());

  // A reply without `items` counts as loaded and keeps the map.
  server.injectFault(kBundle, patch({{"items", nullptr}}));
  runTask(bundle.refresh());
  EXPECT_TRUE(bundle.loaded());
  EXPECT_EQ(changes, 1);

  // A failure after a success keeps the received map (the cache is not read over it).
  server.store("config")["bundle"]["app.connection.speedtest_url"] = "http://127.0.0.1/other";
  // The provider now holds a different speed-test address. If this reply got through, the address
  // below would change, so the old value shows that the map was left alone.
  server.injectFault(kBundle, status(503));
  logs.clear();
  runTask(bundle.refresh());
  // loaded() follows the outcome of the latest refresh, not whether values are present: here it is
  // false while the map is still filled.
  EXPECT_FALSE(bundle.loaded());
  EXPECT_EQ(bundle.speedtestUrl(), "http://127.0.0.1/speedtest/10mb.bin");
  EXPECT_TRUE(logged(ServiceLog::Level::error, "AppConfigBundleService.refresh failed"));
}

TEST_F(ConfigServiceTest, BundleStartsFromItsCacheWithoutNetwork) {
  {
    // The first service ends with this block, so the next one can take its values only from the
    // storage they share.
    AppConfigBundleService first(api.get(), storage.get());
    runTask(first.refresh());
  }
  sim::Fault malformed;
  malformed.kind = sim::Fault::Kind::malformedData;
  server.injectFault(kBundle, malformed);
  AppConfigBundleService next(api.get(), storage.get());
  runTask(next.refresh());
  // Values from the cache do not count as loaded.
  EXPECT_FALSE(next.loaded());
  EXPECT_EQ(next.speedtestUrl(), "http://127.0.0.1/speedtest/10mb.bin");
  EXPECT_TRUE(logs.back().error.contains("Invalid config bundle response: "));

  // Without a cache every flag takes its default.
  runTask(storage->remove(AppConfigBundleService::kCacheKey));
  // With the cache entry removed and the request refused, neither source has a map, so flags
  // return the caller's default and the address is empty.
  server.injectFault(kBundle, status(502));
  AppConfigBundleService bare(api.get(), storage.get());
  runTask(bare.refresh());
  EXPECT_TRUE(bare.items().empty());
  EXPECT_TRUE(bare.flagOf("app.feature.enable_auto_select", true));
  EXPECT_FALSE(bare.speedtestUrl());
}

TEST_F(ConfigServiceTest, FullBundleChangesMemoryOnly) {
  AppConfigBundleService bundle(api.get(), storage.get());
  runTask(bundle.refresh());
  const QString cached = storage->readString(AppConfigBundleService::kCacheKey);
  runTask(bundle.refreshFull());
  // The normal bundle had this flag off, as the first test shows. Reading true against a default
  // of false proves that the value came from the full bundle.
  EXPECT_TRUE(bundle.flagOf("app.feature.enable_cdn_optimize", false));
  EXPECT_EQ(storage->readString(AppConfigBundleService::kCacheKey), cached);

  server.injectFault(kBundleFull, status(500));
  runTask(bundle.refreshFull());
  // Unlike a failed refresh(), a failed refreshFull() leaves loaded() true, and the flag from the
  // earlier full reply stays in memory.
  EXPECT_TRUE(bundle.loaded());
  EXPECT_TRUE(bundle.flagOf("app.feature.enable_cdn_optimize", false));
  EXPECT_TRUE(logged(ServiceLog::Level::error, "AppConfigBundleService.refreshFull failed"));
}

TEST_F(ConfigServiceTest, BundleReaders) {
  // A list may arrive as a JSON array or as a string holding the text of one: "[\"a\"]" is first a
  // string and then parses to an array with one element. An object in a string, an empty string, a
  // number and text that is not JSON give no list.
  const struct {
    const char* value;
    bool list;
  } lists[] = {{R"([1,2])", true}, {R"("[\"a\"]")", true}, {R"("{\"a\":1}")", false},
               {R"("")", false},   {"5", false},           {R"("not json")", false}};
  for (const auto& c : lists) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(AppConfigBundleService::readList(Json::parse(c.value)).has_value(), c.list);
  }
  EXPECT_FALSE(AppConfigBundleService::nonEmptyString(Json("")));
  EXPECT_FALSE(AppConfigBundleService::nonEmptyString(Json(3)));
  // Letter case does not matter for "TRUE", but "on" is not among the accepted words.
  EXPECT_TRUE(AppConfigBundleService::flag(Json("TRUE")));
  EXPECT_FALSE(AppConfigBundleService::flag(Json("on")));
}

TEST_F(ConfigServiceTest, SiteConfigLoadsAndFallsBackToItsCache) {
  SiteConfigService site(api.get(), storage.get());
  // Before any refresh the service already answers with defaults, so callers need not wait for the
  // first load.
  EXPECT_EQ(site.currencySymbol(), "¥");
  EXPECT_EQ(site.config()->withdrawLimitCents, 10000);
  runTask(site.refresh());
  EXPECT_TRUE(site.loaded());
  EXPECT_TRUE(site.config()->isEmailVerify);
  EXPECT_TRUE(site.config()->isAnonymousRegister);
  EXPECT_EQ(site.config()->withdrawLimitCents, 10000);
  EXPECT_EQ(site.config()->withdrawMethods.size(), 2);
  EXPECT_EQ(site.config()->clientIpRegion, "JP");
  EXPECT_TRUE(storage->contains(SiteConfigService::kCacheKey));

  // A wrong-type text field fails the parse; the configuration comes back from the cache,
  // which holds the last successful answer.
  server.store("config")["site"]["currency_symbol"] = "$";
  // This success writes "$" to the cache. Since the default is "¥", the fallback below can be told
  // apart from a return to the defaults.
  runTask(site.refresh());
  EXPECT_EQ(site.currencySymbol(), "$");
  // Taken before the failing refresh, because "$" is shown both before and after it and the symbol
  // alone could not reveal that the configuration was set again.
  const auto good = site.config();
  server.injectFault(kSite, patch({{"currency_symbol", 5}}));
  runTask(site.refresh());
  EXPECT_FALSE(site.loaded());
  EXPECT_EQ(site.currencySymbol(), "$");
  EXPECT_NE(site.config(), good);  // set again from the cache
  EXPECT_TRUE(logged(ServiceLog::Level::error, "SiteConfigService.refresh failed"));

  // A new start without network reads the cache; without one the defaults stay.
  server.injectFault(kSite, status(504));
  SiteConfigService next(api.get(), storage.get());
  runTask(next.refresh());
  EXPECT_EQ(next.currencySymbol(), "$");
  runTask(storage->remove(SiteConfigService::kCacheKey));
  // The previous 504 was spent on `next`, so another is needed to keep `bare` from reaching the
  // provider.
  server.injectFault(kSite, status(504));
  SiteConfigService bare(api.get(), storage.get());
  runTask(bare.refresh());
  EXPECT_EQ(bare.currencySymbol(), "¥");
  EXPECT_TRUE(bare.config()->isGiftcardEnable);
}
