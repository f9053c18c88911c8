// The stand-in core through its exports, as the host calls them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/common/loopback_http.h"
#include "sim/common/json_helpers.h"
#include "sim/common/sealed_payload.h"
#include "sim/core/vosk_exports.h"

namespace vosk::sim {
namespace {

// Takes ownership of an export's text: copies it, then gives it back through vosk_free, which
// accepts null. Null and empty text both come out as "", so a test that must tell them apart has
// to look at the raw pointer.
std::string Take(char* text) {
  std::string out = text ? text : "";
  vosk_free(text);
  return out;
}

// Consumes the text as Take does. Text that doesn't parse is recorded as a failure without ending
// the test, and the caller goes on with a default value.
json::Value Json(char* text) {
  auto parsed = json::Parse(Take(text));
  EXPECT_TRUE(parsed.has_value());
  return parsed ? *parsed : json::Value();
}

// Puts the faults into the configuration rather than the environment, as one string that the core
// splits at commas. Each start replaces the configured faults of the one before, so a
// configuration without any clears them. The outer object stays open until the return, which
// leaves room for the optional member.
std::string MixedConfig(uint16_t port, const std::string& faults = "") {
  std::string config = R"({"log":{"level":"info"},"inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":)" +
                       std::to_string(port) + R"(}],"outbounds":[{"type":"direct","tag":"direct"}])";
  if (!faults.empty()) config += R"(,"vosk_sim":{"faults":")" + faults + R"("})";
  return config + "}";
}

// Seals the loopback address and `port` under `key` and wraps the result as an outbound naming
// that key. Any key other than the default gives an outbound that the core refuses to open.
std::string SealedOutbound(const std::string& tag, uint16_t port, const std::string& key = kDefaultSealKeyId) {
  auto sealed = json::Parse(SealNodePayload(key, "127.0.0.1", port, tag));
  return R"({"type":"sealed","tag":")" + tag + R"(","node_id":7,"v":1,"e":)" + json::Quote(json::StringOr(*sealed, "e")) +
         R"(,"c":)" + json::Quote(key) + "}";
}

// The core is a single instance for the whole process, so whatever one test leaves behind is seen
// by the next. The stop returns it to idle and clears its status error, and emptying the variable
// ends environment faults, which are read at every call.
class SimCoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    vosk_stop();
#if defined(_WIN32)
    _putenv_s("VOSK_SIM_FAULT", "");
#else
    unsetenv("VOSK_SIM_FAULT");
#endif
  }
};

// Fetches through the same port by three protocols; the server's count of three shows that each
// request really reached it.
TEST_F(SimCoreTest, ServesHttpConnectAndSocksOnTheMixedPortAndCountsTraffic) {
  LoopbackHttpServer server("page body");
  const uint16_t port = FreeLoopbackPort();
  ASSERT_EQ(vosk_setup("/tmp/base", ""), 0);
  ASSERT_EQ(vosk_start(MixedConfig(port).c_str()), 0) << Take(vosk_last_error());
  EXPECT_EQ(json::StringOr(Json(vosk_status()), "state"), "started");

  auto plain = FetchViaHttpProxy(port, server.port(), "/index.html");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, "page body");
  auto tunnel = FetchViaConnect(port, server.port(), "/");
  ASSERT_TRUE(tunnel);
  EXPECT_EQ(tunnel->body, "page body");
  auto socks = FetchViaSocks5(port, server.port(), "/bytes/5000");
  ASSERT_TRUE(socks);
  EXPECT_EQ(socks->body.size(), 5000u);
  EXPECT_EQ(server.requests(), 3);

  json::Value traffic = Json(vosk_traffic());
  EXPECT_GT(json::IntOr(traffic, "up", 0), 100);
  // The SOCKS5 body alone is 5000 bytes, so the response headers and the other two pages push the
  // total above that.
  EXPECT_GT(json::IntOr(traffic, "down", 0), 5000);
  EXPECT_NE(json::Find(traffic, "up_speed"), nullptr);
  EXPECT_NE(json::Find(traffic, "down_speed"), nullptr);

  EXPECT_EQ(vosk_stop(), 0);
  EXPECT_EQ(json::StringOr(Json(vosk_status()), "state"), "idle");
  EXPECT_FALSE(FetchViaHttpProxy(port, server.port(), "/")) << "the port still serves after stop";
  EXPECT_EQ(vosk_stop(), 0) << "a stop with nothing running";
}

// FailIdle stores the same text as last error and as status error, and the loop compares the two.
// No stop is needed between the cases, because a failed start is already back at idle.
TEST_F(SimCoreTest, StartFailuresLeaveTheCoreIdleWithTheirText) {
  const uint16_t port = FreeLoopbackPort();
  struct Case {
    const char* fault;
    const char* expected;
  } cases[] = {{"fwpm", "FwpmFilterAdd0"}, {"port_in_use", "address already in use"}, {"already_exists", "already exists"}};
  for (const auto& c : cases) {
    EXPECT_NE(vosk_start(MixedConfig(port, c.fault).c_str()), 0) << c.fault;
    const std::string error = Take(vosk_last_error());
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    json::Value status = Json(vosk_status());
    EXPECT_EQ(json::StringOr(status, "state"), "idle");
    EXPECT_EQ(json::StringOr(status, "error"), error);
  }
  // Unparsable text is refused before the state changes, so it sets just the last error; the
  // status still carries the error of the previous case.
  EXPECT_NE(vosk_start("not json"), 0);
  EXPECT_FALSE(Take(vosk_last_error()).empty());
}

TEST_F(SimCoreTest, RefusesAConfigurationThatNamesWhatItDoesNotDeclare) {
  const std::string base = std::filesystem::temp_directory_path().string() + "/vosk-sim-core-refs";
  std::filesystem::create_directories(base);
  { std::ofstream(base + "/present.srs") << "SRS rule set bytes for the test"; }
  // The first case names present.srs without a directory, so setup has to supply this base first.
  // The braces around the write have closed the stream, so the file is complete by now.
  ASSERT_EQ(vosk_setup(base.c_str(), ""), 0);
  const uint16_t port = FreeLoopbackPort();
  const std::string head = R"({"inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":)" +
                           std::to_string(port) + R"(}],"outbounds":[{"type":"direct","tag":"direct"}],)";
  // Each `rest` closes the object that `head` leaves open. Indexes in the expected texts count
  // from 0 and follow the nesting: the rule naming "nope" is the first inside the second top-level
  // rule, hence rule[1][0].
  struct Case {
    const char* rest;
    const char* expected;  // nullptr: starts
  } cases[] = {
      {R"("route":{"final":"direct","rule_set":[{"type":"local","tag":"p","path":"present.srs"}],"rules":[{"rule_set":"p","outbound":"direct"}]}})", nullptr},
      {R"("route":{"final":"proxy"}})", "default outbound not found: proxy"},
      {R"("route":{"rules":[{"action":"sniff"},{"rules":[{"outbound":"nope"}]}]}})", "parse route rule[1][0]: outbound not found: nope"},
      {R"("route":{"rules":[{"rule_set":["x"],"outbound":"direct"}]}})", "rule-set not found: x"},
      {R"("route":{"rule_set":[{"type":"local","tag":"m","path":"missing.srs"}]}})", "cannot find the file"},
      {R"("dns":{"servers":[{"tag":"a","detour":"direct"}],"rules":[{"server":"b"}]}})", "parse dns rule[0]: dns server not found: b"},
      {R"("dns":{"servers":[{"tag":"a","detour":"gone"}]}})", "outbound not found: gone"},
      {R"("dns":{"servers":[{"tag":"a"}],"final":"z"}})", "default server not found: z"},
  };
  for (const auto& c : cases) {
    const std::string config = head + c.rest;
    const int rc = vosk_start(config.c_str());
    const std::string error = Take(vosk_last_error());
    // The case that starts must be stopped again, or the next start would fail with "core is
    // already running" instead of its own text.
    if (!c.expected) {
      EXPECT_EQ(rc, 0) << error;
      vosk_stop();
      continue;
    }
    EXPECT_NE(rc, 0) << c.rest;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(json::StringOr(Json(vosk_status()), "state"), "idle");
  }
  std::filesystem::remove_all(base);
}

// The core flips a flag at each start with this fault and fails when it becomes true. The flag
// outlives a stop, so the two starts here also leave it as they found it; an odd number would turn
// the order round for a later test in the same process.
TEST_F(SimCoreTest, AlreadyExistsOnceFailsOnlyTheFirstStart) {
  const uint16_t port = FreeLoopbackPort();
  const std::string config = MixedConfig(port, "already_exists_once");
  EXPECT_NE(vosk_start(config.c_str()), 0);
  EXPECT_NE(Take(vosk_last_error()).find("already exists"), std::string::npos);
  EXPECT_EQ(vosk_start(config.c_str()), 0);
  EXPECT_EQ(Take(vosk_last_error()), "");
}

// Port 0 lets the system pick a free port, and the holder keeps it occupied until the start has
// failed. Unlike the port_in_use fault, which returns before the proxy is touched, this goes
// through the proxy's own bind.
TEST_F(SimCoreTest, ARealPortConflictIsReported) {
  uint16_t taken = 0;
  net::Socket holder = net::ListenTcp("127.0.0.1", 0, &taken, nullptr);
  ASSERT_NE(holder, net::kInvalidSocket);
  EXPECT_NE(vosk_start(MixedConfig(taken).c_str()), 0);
  EXPECT_NE(Take(vosk_last_error()).find("bind"), std::string::npos);
  net::Close(holder);
}

TEST_F(SimCoreTest, AHangingStartIsReleasedByStop) {
  const uint16_t port = FreeLoopbackPort();
  // Written by the starter thread and read only after the join, which orders the two accesses.
  int rc = 0;
  std::thread starter([&] { rc = vosk_start(MixedConfig(port, "hang_start").c_str()); });
  // The status export keeps answering while the start hangs.
  while (json::StringOr(Json(vosk_status()), "state") != "starting") std::this_thread::yield();
  // Must come after "starting" has been seen. The start notes the number of stop requests before
  // it shows that state, so this stop is certain to change the number; an earlier one could be
  // counted in already and leave the start waiting. The stop raises the number before it queues
  // for the lock that the hanging start holds.
  EXPECT_EQ(vosk_stop(), 0);
  starter.join();
  EXPECT_NE(rc, 0);
  EXPECT_EQ(json::StringOr(Json(vosk_status()), "state"), "idle");
}

TEST_F(SimCoreTest, ACoreThatDiesAfterStartDiesOnlyOnceTheMonitorHasSeenItRunning) {
  const uint16_t port = FreeLoopbackPort();
  // Tries a real connection, so the port is judged independently of what the status claims.
  auto listening = [port] {
    std::string error;
    net::Socket s = net::ConnectTcp("127.0.0.1", port, 2000, &error);
    if (s == net::kInvalidSocket) return false;
    net::Close(s);
    return true;
  };
  // Not a passive look: the status export is also where an armed core dies, so the number and
  // place of these calls matter.
  auto state = [] { return json::StringOr(Json(vosk_status()), "state"); };
  ASSERT_EQ(vosk_start(MixedConfig(port, "crash_after_start").c_str()), 0);
  // Status reads alone (the host asking whether the core is active) never bring the death on.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(state(), "started");
  // A monitor cycle (status, then traffic) sees it running; the next status finds it dead.
  EXPECT_EQ(state(), "started");
  // Raises the count of traffic reads from 0 to 1, which lets the next status read bring the death
  // on. The read itself closes nothing, as the check after it shows.
  Take(vosk_traffic());
  EXPECT_TRUE(listening());
  // This call closes the port and sets the fatal error before it answers, so its own reply already
  // shows the dead core.
  const json::Value dead = Json(vosk_status());
  EXPECT_EQ(json::StringOr(dead, "state"), "idle");
  EXPECT_EQ(json::StringOr(dead, "error"), "fatal error: unexpected signal during runtime execution");
  EXPECT_FALSE(listening());

  // A stop before the monitor comes round takes the fault back.
  ASSERT_EQ(vosk_start(MixedConfig(port, "crash_after_start").c_str()), 0);
  // The stop disarms the fault, and a traffic read on an idle core isn't counted, so the status
  // stays idle without the fatal text.
  EXPECT_EQ(vosk_stop(), 0);
  Take(vosk_traffic());
  EXPECT_EQ(state(), "idle");
  EXPECT_EQ(json::StringOr(Json(vosk_status()), "error"), "");
}

// One outbound that answers and three that fail in different ways: a closed port, a foreign key
// and an unsupported type. The failures must not disturb the order or the result of the first.
TEST_F(SimCoreTest, PingSumsTheRoundsPerSealedOutbound) {
  LoopbackHttpServer node;
  const uint16_t closed = FreeLoopbackPort();
  const std::string outbounds = "[" + SealedOutbound("ping-1", node.port()) + "," + SealedOutbound("ping-2", closed) +
                                "," + SealedOutbound("ping-3", node.port(), "other-key") + "," +
                                R"({"type":"direct","tag":"d"})" + "]";
  json::Value reply = Json(vosk_ping_outbounds(outbounds.c_str(), "{}", 2));
  ASSERT_TRUE(reply.is_array());
  ASSERT_EQ(reply.size(), 4u);
  EXPECT_EQ(json::StringOr(reply[0], "tag"), "ping-1");
  EXPECT_GE(json::IntOr(reply[0], "delay_ms", -1), 2) << "two rounds of at least 1 ms each";
  EXPECT_EQ(json::Find(reply[0], "error"), nullptr);
  // The fallback is 0 here and -1 above, so a missing delay fails the check in both places.
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(json::IntOr(reply[i], "delay_ms", 0), -1) << i;
    EXPECT_FALSE(json::StringOr(reply[i], "error").empty()) << i;
  }
  // Shows that this one failed while opening the payload, not while connecting: its port is the
  // reachable one.
  EXPECT_NE(json::StringOr(reply[2], "error").find("unknown key id"), std::string::npos);

  // A list that can't be used gives a single object with an error instead of an array.
  json::Value whole = Json(vosk_ping_outbounds("{\"not\":\"a list\"}", "", 1));
  EXPECT_TRUE(whole.is_object());
  EXPECT_FALSE(json::StringOr(whole, "error").empty());
}

TEST_F(SimCoreTest, SpeedTestDownloadsFromALoopbackUrl) {
  LoopbackHttpServer server;
  const std::string outbound = SealedOutbound("speedtest-1", server.port());
  json::Value full = Json(vosk_speed_test(outbound.c_str(), server.url("/bytes/300000").c_str(), 0));
  EXPECT_EQ(json::StringOr(full, "error"), "");
  EXPECT_EQ(json::IntOr(full, "downloaded_bytes", 0), 300000);
  EXPECT_GE(json::IntOr(full, "duration_ms", 0), 1);
  // Repeats the core's integer division on the duration it reported, so the match is exact however
  // long the download took: 7 ms would give 42857142.
  EXPECT_EQ(json::IntOr(full, "speed_bps", 0), 300000 * 1000 / json::IntOr(full, "duration_ms", 1));

  json::Value capped = Json(vosk_speed_test(outbound.c_str(), server.url("/bytes/300000").c_str(), 1000));
  EXPECT_EQ(json::IntOr(capped, "downloaded_bytes", 0), 1000);

  // The scheme is refused before any connection is made, so the figures are zero; the fallback of
  // -1 tells a reported zero from a missing member.
  json::Value bad = Json(vosk_speed_test(outbound.c_str(), "https://127.0.0.1/x", 10));
  EXPECT_FALSE(json::StringOr(bad, "error").empty());
  EXPECT_EQ(json::IntOr(bad, "speed_bps", -1), 0);
}

// The key check relies on VOSK_SIM_SEAL_KEY_ID being unset. Setup stores its directories and logs
// them, which is the line looked for here.
TEST_F(SimCoreTest, SealKeyIdAndRecentLogs) {
  EXPECT_EQ(Take(vosk_get_seal_key_id()), kDefaultSealKeyId);
  vosk_setup("/tmp/base-for-logs", "/tmp");
  EXPECT_NE(Take(vosk_recent_logs()).find("/tmp/base-for-logs"), std::string::npos);
}

// Three pollers and a pinger call the exports while this thread starts and stops the core, so
// every answer has to parse in whatever state the core happens to be.
TEST_F(SimCoreTest, ExportsTolerateConcurrentCalls) {
  LoopbackHttpServer server;
  const uint16_t port = FreeLoopbackPort();
  std::atomic<bool> done{false};
  std::vector<std::thread> pollers;
  for (int i = 0; i < 3; ++i) {
    pollers.emplace_back([&] {
      while (!done) {
        EXPECT_TRUE(json::Parse(Take(vosk_status())));
        EXPECT_TRUE(json::Parse(Take(vosk_traffic())));
        Take(vosk_last_error());
      }
    });
  }
  // Pings go straight to the server, not through the mixed port, so they keep working while the
  // core is stopped.
  const std::string outbounds = "[" + SealedOutbound("p", server.port()) + "]";
  std::thread pinger([&] {
    while (!done) EXPECT_TRUE(json::Parse(Take(vosk_ping_outbounds(outbounds.c_str(), "", 1))));
  });
  // All rounds reuse one port, so each stop must have released it by the time it returns, or the
  // next start can't bind.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(vosk_start(MixedConfig(port).c_str()), 0) << Take(vosk_last_error());
    EXPECT_TRUE(FetchViaHttpProxy(port, server.port(), "/"));
    EXPECT_EQ(vosk_stop(), 0);
  }
  // Set before the joins; the loops end on nothing else.
  done = true;
  for (auto& t : pollers) t.join();
  pinger.join();
}

// The faults come from the environment, so each takes effect at the next status call without a
// start. Setting the variable replaces its whole value, which leaves one fault active at a time.
TEST_F(SimCoreTest, StatusFaultsGiveNullGarbageOrHugeTexts) {
#if defined(_WIN32)
  _putenv_s("VOSK_SIM_FAULT", "status_null");
#else
  setenv("VOSK_SIM_FAULT", "status_null", 1);
#endif
  // Compares the raw pointer, since Take would turn null into an empty string.
  EXPECT_EQ(vosk_status(), nullptr);
#if defined(_WIN32)
  _putenv_s("VOSK_SIM_FAULT", "status_garbage");
#else
  setenv("VOSK_SIM_FAULT", "status_garbage", 1);
#endif
  EXPECT_FALSE(json::Parse(Take(vosk_status())));
#if defined(_WIN32)
  _putenv_s("VOSK_SIM_FAULT", "huge_status");
#else
  setenv("VOSK_SIM_FAULT", "huge_status", 1);
#endif
  // The filler alone is 4 << 20 = 4194304 characters, and the JSON around it makes the text
  // strictly longer.
  EXPECT_GT(Take(vosk_status()).size(), 4u << 20);
}

}  // namespace
}  // namespace vosk::sim
