// The public-address echo and the geographic lookup against loopback echo servers and the
// local provider.
#include "app/foundation/build_settings.h"
#include "app/service/tests/local_http_server.h"
#include "app/service/tests/service_fixture.h"
#include "app/vpn/ip_echo_probe.h"
#include "sim/provider/routes/region_routes.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Checks how an IP echo run turns a host's reply into a country: it takes an address from one of
// the echo URLs, then asks the provider's lookup route about it. The loopback servers a and b act
// as echo hosts, while the routes sit on the server inherited from the service fixture. Handlers
// are set before a run starts.
class EchoFixture : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    routes = std::make_unique<sim::RegionRoutes>(server);
  }
  std::unique_ptr<sim::RegionRoutes> routes;
  LocalHttpServer a;
  LocalHttpServer b;
};

TEST_F(EchoFixture, FirstAddressWinsAndTheServiceNamesItsCountry) {
  a.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "no address here", "text/plain"}; };
  b.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "ip=203.0.113.86\n", "text/plain"}; };
  const auto echo = runTask(IpEchoProbe::run(&stack->api(), {a.baseUrl() + "/ip", b.baseUrl() + "/"}));
  EXPECT_EQ(echo, "CN");
  EXPECT_EQ(server.requestsTo(sim::RegionRoutes::kGeoResolvePath)[0].json()["ip"], "203.0.113.86");
  // With the fallback emptied the lookup names no country, so a valid address alone still gives
  // nullopt.
  routes->fallback.clear();
  b.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "198.51.100.1", "text/plain"}; };
  EXPECT_EQ(runTask(IpEchoProbe::run(&stack->api(), {b.baseUrl()})), std::nullopt);
}

TEST_F(EchoFixture, NoAddressOrAFailingLookupIsNone) {
  a.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 500, "", "text/plain"}; };
  b.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::close}; };
  EXPECT_EQ(runTask(IpEchoProbe::run(&stack->api(), {a.baseUrl(), b.baseUrl()})), std::nullopt);
  // Without an address the provider is never asked.
  EXPECT_EQ(server.countRequests(sim::RegionRoutes::kGeoResolvePath), 0);
  b.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "1.2.3.4", "text/plain"}; };
  sim::Fault down;
  down.httpStatus = 500;
  server.injectFault(sim::RegionRoutes::kGeoResolvePath, down);
  EXPECT_EQ(runTask(IpEchoProbe::run(&stack->api(), {b.baseUrl()})), std::nullopt);
}

TEST_F(EchoFixture, TheAddressWaitFollowsTheClock) {
  a.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::silent}; };
  TaskProbe<std::optional<QString>> probe(IpEchoProbe::publicAddress({a.baseUrl()}));
  // Time moves only after the request has arrived, so the wait is already running.
  ASSERT_TRUE(detail::spinUntil([&] { return a.requests().size() == 1; }, 5000));
  // 1,999 ms stops 1 ms short of the request limit; 501 more makes 2,500.
  clock.advance(1'999);
  EXPECT_FALSE(probe.done());
  // The request's own 2 s limit, or at the latest the 2.5 s bound, ends the wait.
  clock.advance(501);
  ASSERT_TRUE(detail::spinUntil([&] { return probe.done(); }, 5000));
  EXPECT_EQ(probe.get(), std::nullopt);
  clock.advance(5'000);
  pumpEvents();
}

TEST(IpEchoProbeSettings, HostsFollowTheSetting) {
  EXPECT_EQ(IpEchoProbe::echoHosts().size(), 2);
  // Two URLs on one host yield a single entry.
  BuildSettings::setOverride(IpEchoProbe::kEchoUrlsSetting, nlohmann::json::array({"https://a.example/ip", "https://a.example/x"}));
  EXPECT_EQ(IpEchoProbe::echoHosts(), QStringList{"a.example"});
  BuildSettings::clearOverrides();
}

}  // namespace
