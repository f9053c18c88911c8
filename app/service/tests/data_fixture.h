#pragma once
// The client against the local provider with the background and data services' neighbours
// replaced by test doubles, a signed-in user and a fresh local store.
#include "app/foundation/local_storage.h"
#include "app/service/data/config_api.h"
#include "app/service/data/data_services.h"
#include "app/service/data/user_api.h"
#include "app/service/tests/background_fakes.h"
#include "app/service/tests/service_fixture.h"
#include "test_support/temp_app_dirs.h"

namespace vosk::test {

class DataFixture : public ServiceFixture {
 protected:
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  FakeVpn vpn;
  FakeServers servers;
  FakeCoreConfig config;
  std::unique_ptr<DataServices> data;

  void SetUp() override {
    ServiceFixture::SetUp();
    storage = runTask(LocalStorage::open(dirs.support()));
    auto& r = ServiceRegistry::instance();
    r.putExternal<VpnDisconnectPort>(&vpn);
    r.putExternal<VpnSwitchPort>(&vpn);
    r.putExternal<ServerListPort>(&servers);
    r.putExternal<CoreConfigPort>(&config);
    data = std::make_unique<DataServices>(stack->api(), storage.get());
    data->registerIn(r);
    signIn();
  }

  void TearDown() override {
    quiesce();
    auto& r = ServiceRegistry::instance();
    r.remove<VpnDisconnectPort>();
    r.remove<VpnSwitchPort>();
    r.remove<ServerListPort>();
    r.remove<CoreConfigPort>();
    data->unregisterFrom(r);
    pumpEvents();
    data.reset();
    ServiceFixture::TearDown();
  }

  // Lets every request the test started (detached polls, acknowledgements) finish before the
  // client goes away: a reply must not reach a client that no longer exists.
  void quiesce() {
    int stable = 0;
    int lastCount = -1;
    for (int round = 0; round < 200 && stable < 5; ++round) {
      pumpEvents(10);
      waitFor([] { return false; }, 20);
      bool answered = true;
      const auto all = server.requests();
      for (const auto& r : all)
        if (r.status == 0) answered = false;
      if (answered && int(all.size()) == lastCount) ++stable;
      else stable = 0;
      lastCount = int(all.size());
    }
    pumpEvents(10);
  }

  int userLoads() const { return server.countRequests(QString::fromLatin1(UserApi::kInfoPath)); }
  int siteLoads() const { return server.countRequests(QString::fromLatin1(ConfigApi::kSitePath)); }
  int bundleLoads() const { return server.countRequests(QString::fromLatin1(ConfigApi::kBundlePath)); }
  void setNodesVersion(const char* version) { server.store("nodes")["version"] = version; }

  // The account key the provider files this sign-in's events under.
  std::string account() {
    const HttpResponse r = post(QString::fromLatin1(kEcho));
    return r.body["data"]["auth"].get<std::string>();
  }
  QString deviceId() const { return stack->devices().identity() ? stack->devices().identity()->deviceId : QString(); }

  // Spins the event loop (loopback I/O included) until pred holds; false after the guard.
  static bool waitFor(const std::function<bool()>& pred, int guardMs = 10000) { return detail::spinUntil(pred, guardMs); }
  // Lets in-flight loopback requests finish: spins until the server has answered n of path.
  bool answered(const QString& path, int n) {
    return waitFor([&] {
      int done = 0;
      for (const auto& r : server.requestsTo(path))
        if (r.status != 0) ++done;
      return done >= n;
    });
  }
};

}  // namespace vosk::test
