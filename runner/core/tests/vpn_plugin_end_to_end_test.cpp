// The application's whole path through the host: set up the stand-in core, measure a sealed
// node, connect in system-proxy mode, browse through the system proxy, watch status and
// traffic move, and disconnect with the user's proxy settings back in place.
#include <gtest/gtest.h>

#include "runner/core/tests/plugin_harness.h"
#include "sim/common/loopback_http.h"
#include "sim/common/sealed_payload.h"

namespace vosk::testing {
namespace {

using Kind = Reply::Kind;

std::string ProbeOutbound(const std::string& tag, uint16_t port, const std::string& seal_key_id) {
  auto sealed = sim::json::Parse(sim::SealNodePayload(seal_key_id, "127.0.0.1", port, "node-1"));
  return R"({"type":"sealed","tag":")" + tag + R"(","node_id":1,"v":1,"e":)" + sim::json::Quote(sim::json::StringOr(*sealed, "e")) +
         R"(,"c":)" + sim::json::Quote(seal_key_id) + "}";
}

// The steps build on each other: the key id from the core seals the outbounds, the proxy set by
// the start leads the browser to the mixed port, and the stop has to undo all of it. ASSERT is
// used where a later step would be meaningless after a failure.
TEST(VpnPluginEndToEnd, ConnectInSystemProxyModeBrowseAndDisconnect) {
  // One server plays two parts: it is the node that the probes reach and the site that is browsed
  // later.
  sim::LoopbackHttpServer site("<html>hello from 127.0.0.1</html>");
  PluginHarness h(CoreBuild::kFull);
  h.SetLiveProxy(PluginHarness::UsersSettings());
  // The same port goes into the core's configuration and the user settings, and is expected in the
  // system proxy; the three have to agree.
  const uint16_t mixed_port = sim::FreeLoopbackPort();

  ASSERT_EQ(h.Call("setup", Map({{"baseDir", EncodableValue((h.dir_.path() / "core").string())},
                                 {"tempDir", EncodableValue((h.dir_.path() / "tmp").string())}}))
                .kind,
            Kind::kSuccess);
  Reply key = h.Call("getSealKeyId");
  ASSERT_EQ(key.kind, Kind::kSuccess);
  // The outbounds below are sealed for the id the core itself reported, so the probes work only if
  // the core can open what was sealed for it.
  const std::string seal_key_id = std::get<std::string>(key.value);

  // The node answers a probe; one that nobody serves does not.
  const std::string outbounds = "[" + ProbeOutbound("ping-1", site.port(), seal_key_id) + "," +
                                ProbeOutbound("ping-2", sim::FreeLoopbackPort(), seal_key_id) + "]";
  Reply ping = h.Call("ping.run", Map({{"outboundsJson", EncodableValue(outbounds)},
                                       {"configJson", EncodableValue("{}")},
                                       {"rounds", EncodableValue(int32_t{2})}}));
  ASSERT_EQ(ping.kind, Kind::kSuccess) << ping.message;
  const auto& rows = std::get<EncodableList>(ping.value);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_GE(IntAt(rows[0], "ms"), 2);
  EXPECT_EQ(StringAt(rows[0], "error"), "");
  // A node that fails doesn't fail the reply. Its own row carries -1 and a text, and the rows keep
  // the order of the request.
  EXPECT_EQ(IntAt(rows[1], "ms"), -1);
  EXPECT_NE(StringAt(rows[1], "error"), "");

  // The site offers 2000000 bytes and the limit is 1000000, so a count of exactly 1000000 shows
  // that maxBytes ended the download.
  Reply speed = h.Call("speedtest.run", Map({{"outboundJson", EncodableValue(ProbeOutbound("speedtest-1", site.port(), seal_key_id))},
                                             {"url", EncodableValue(site.url("/bytes/2000000"))},
                                             {"maxBytes", EncodableValue(int32_t{1000000})}}));
  ASSERT_EQ(speed.kind, Kind::kSuccess);
  EXPECT_EQ(StringAt(speed.value, "error"), "");
  EXPECT_EQ(IntAt(speed.value, "downloaded_bytes"), 1000000);
  // The speed depends on the machine, so it is only required to be positive.
  EXPECT_GT(IntAt(speed.value, "speed_bps"), 0);

  // Listening starts before the connection, so the first event is "stopped" and the later
  // "connected" is a real change.
  h.ListenStatus();
  h.ListenTraffic();
  h.FirstMonitorCycle();
  ASSERT_EQ(h.status_events_.size(), 1u);
  EXPECT_EQ(StringAt(h.status_events_[0], "state"), "stopped");

  ASSERT_EQ(h.Call("prepare").value, EncodableValue(true));
  Reply start = h.Call(
      "start", Map({{"configJson", EncodableValue(PluginHarness::MixedConfig(mixed_port))},
                    {"userSettings", Map({{"serverId", EncodableValue(int32_t{1})},
                                          {"name", EncodableValue("Node 1")},
                                          {"tunnelMode", EncodableValue("systemProxy")},
                                          {"mixedPort", EncodableValue(int32_t{mixed_port})},
                                          {"ipStack", EncodableValue("v4")},
                                          {"ipv6", EncodableValue(false)},
                                          {"locale", EncodableValue("en_US")}})}}));
  ASSERT_EQ(start.kind, Kind::kSuccess) << start.message;
  // The start reply doesn't carry the state; it reaches the listener with the next monitor cycle.
  // back() is used because the "stopped" event is still in the list.
  h.NextMonitorCycle();
  EXPECT_EQ(StringAt(h.status_events_.back(), "state"), "connected");

  // A browser follows the system proxy.
  const auto live = h.LiveProxy();
  ASSERT_TRUE(live.flags & platform::kProxyTypeProxy);
  // The proxy text is UTF-16. Copying it unit by unit is enough because an address with a port is
  // plain ASCII.
  const std::string server(live.proxy_server.begin(), live.proxy_server.end());
  ASSERT_EQ(server, "127.0.0.1:" + std::to_string(mixed_port));
  // Baseline for the byte counter, taken before the two fetches so that only their traffic is
  // measured.
  const int64_t down_before = IntAt(h.traffic_events_.back(), "down");
  // The mixed port is used in both ways a browser would: as a plain HTTP proxy here and through a
  // CONNECT tunnel below.
  auto page = sim::FetchViaHttpProxy(mixed_port, site.port(), "/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<html>hello from 127.0.0.1</html>");
  auto tunnelled = sim::FetchViaConnect(mixed_port, site.port(), "/bytes/50000");
  ASSERT_TRUE(tunnelled);
  EXPECT_EQ(tunnelled->body.size(), 50000u);

  // The counters reach the listener only with a cycle, so one has to run after the fetches.
  h.NextMonitorCycle();
  const auto& traffic = h.traffic_events_.back();
  // The tunnelled body alone is 50000 bytes and the page came on top, so the rise must be strictly
  // greater.
  EXPECT_GT(IntAt(traffic, "down"), down_before + 50000);
  EXPECT_GT(IntAt(traffic, "up"), 0);
  // Speeds depend on the time between two cycles, so only negative values are ruled out.
  EXPECT_GE(IntAt(traffic, "downSpeed"), 0);
  EXPECT_GE(IntAt(traffic, "upSpeed"), 0);

  Reply stop = h.Call("stop");
  EXPECT_EQ(stop.kind, Kind::kSuccess);
  // Brings the "stopped" event; the checks after it confirm that the proxy, the backup file and
  // the port were all released by the stop.
  h.NextMonitorCycle();
  EXPECT_EQ(StringAt(h.status_events_.back(), "state"), "stopped");
  EXPECT_EQ(h.LiveProxy(), PluginHarness::UsersSettings());
  EXPECT_FALSE(std::filesystem::exists(h.BackupPath()));
  EXPECT_FALSE(sim::FetchViaHttpProxy(mixed_port, site.port(), "/")) << "the mixed port still serves";
  // One plain "connected" in the whole session: the cycles in between neither repeated it nor lost
  // the connection for a moment.
  EXPECT_EQ(h.StatusEventsWith("connected", "<absent>"), 1u);
}

}  // namespace
}  // namespace vosk::testing
