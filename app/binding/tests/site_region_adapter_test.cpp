// The region check's view of the site configuration when the service behind it ends while a
// refresh is on its way (the client closing right after a disconnect).
#include "app/binding/site_region_adapter.h"
#include "app/foundation/local_storage.h"
#include "app/service/data/config_api.h"
#include "app/service/data/site_config_service.h"
#include "app/service/tests/service_fixture.h"
#include "test_support/temp_app_dirs.h"

namespace vosk::test {
namespace {

class SiteRegionAdapterTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    storage = runTask(LocalStorage::open(dirs.support()));
    api = std::make_unique<ConfigApi>(&stack->api());
  }
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<ConfigApi> api;
};

TEST_F(SiteRegionAdapterTest, ARefreshWhoseServiceEndedOnTheWayReadsNothingOfIt) {
  struct Case {
    const char* name;
    int httpStatus;  // 0: the provider answers
    bool serviceEnds;
    std::optional<QString> region;
  };
  const Case cases[] = {
      {"answered", 0, false, QStringLiteral("JP")},
      {"answered after the service ended", 0, true, std::nullopt},
      {"failed after the service ended", 504, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearFaults();
    if (c.httpStatus) {
      sim::Fault fault;
      fault.httpStatus = c.httpStatus;
      server.injectFault(QStringLiteral("/api/v1/app/config/site"), fault);
    }
    auto site = std::make_unique<SiteConfigService>(api.get(), storage.get());
    auto adapter = std::make_unique<SiteRegionAdapter>(site.get());
    TaskProbe<std::optional<QString>> refresh(adapter->refreshClientIpRegion());
    ASSERT_FALSE(refresh.done());  // waiting for the provider
    if (c.serviceEnds) {
      site.reset();
      adapter.reset();
    }
    ASSERT_TRUE(detail::spinUntil([&] { return refresh.done(); }, 20'000));
    EXPECT_EQ(refresh.get(), c.region);
    pumpEvents();  // the cache write of an answered refresh lands before the next case
  }
}

}  // namespace
}  // namespace vosk::test
