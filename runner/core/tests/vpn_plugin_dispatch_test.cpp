// The VPN channel's dispatch: argument checks, error codes, the quick methods and replies that
// cross the codec. The plugin runs against the stand-in core.
#include <gtest/gtest.h>

#include <future>

#include "runner/core/tests/plugin_harness.h"
#include "runner/platform/dynamic_library.h"

namespace vosk::testing {
namespace {

using Kind = Reply::Kind;

// One rejected call: the channel method, the value sent with it, and the exact code and message
// the reply must carry. Both texts are compared for equality, so a change of wording in the plugin
// has to be made here too.
struct ArgumentCase {
  const char* method;
  EncodableValue args;
  const char* code;
  const char* message;
};

TEST(VpnPluginDispatch, ArgumentErrorsCarryTheMethodsCodeAndMessage) {
  PluginHarness h(CoreBuild::kFull);
  ASSERT_TRUE(h.Call("recentLogs").done);  // the full build is loaded once this answers (it does not wait)
  // Needed for the speedtest.run rows: while the core is still loading that method answers
  // NOT_AVAILABLE before it looks at its arguments, and BAD_ARG would never show.
  h.core_.WaitLoaded();
  // A value of the wrong type or an empty string counts as missing, so baseDir as 1 and as "" give
  // the same message as no baseDir. For userSettings the two differ: an absent key is "missing",
  // while a key present with a null is "must be map". The code differs as well, BadArgs for start
  // and BAD_ARG for the other methods.
  const ArgumentCase cases[] = {
      {"setup", EncodableValue("dir"), "BAD_ARG", "expected map"},
      {"setup", EncodableValue(), "BAD_ARG", "expected map"},
      {"setup", Map({}), "BAD_ARG", "baseDir required"},
      {"setup", Map({{"baseDir", EncodableValue(int32_t{1})}}), "BAD_ARG", "baseDir required"},
      {"setup", Map({{"baseDir", EncodableValue("")}}), "BAD_ARG", "baseDir required"},
      {"ping.run", EncodableValue(EncodableList{}), "BAD_ARG", "expected map"},
      {"ping.run", Map({{"configJson", EncodableValue("{}")}}), "BAD_ARG", "outboundsJson required"},
      {"speedtest.run", EncodableValue(true), "BAD_ARG", "expected map"},
      {"speedtest.run", Map({{"outboundJson", EncodableValue("{}")}}), "BAD_ARG", "outboundJson and url required"},
      {"speedtest.run", Map({{"url", EncodableValue("http://127.0.0.1/")}}), "BAD_ARG", "outboundJson and url required"},
      {"start", EncodableValue("x"), "BadArgs", "expected map"},
      {"start", Map({{"configJson", EncodableValue("{}")}}), "BadArgs", "missing userSettings"},
      {"start", Map({{"userSettings", EncodableValue("tun")}}), "BadArgs", "userSettings must be map"},
      {"start", Map({{"userSettings", EncodableValue()}}), "BadArgs", "userSettings must be map"},
  };
  // EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it.
  for (const auto& c : cases) {
    Reply reply = h.Call(c.method, c.args);
    EXPECT_EQ(reply.kind, Kind::kError) << c.method << " / " << c.message;
    EXPECT_EQ(reply.code, c.code) << c.method << " / " << c.message;
    EXPECT_EQ(reply.message, c.message) << c.method;
  }
}

// Method names are matched whole and by exact case. "START" and "compat.restoreproxy" differ from
// served names only in case, "ping" is only the front of "ping.run", and each must come back as
// not implemented.
TEST(VpnPluginDispatch, QuickMethodsAndUnknownNames) {
  PluginHarness h(CoreBuild::kFull);
  // prepare takes no arguments, so a stray string must not turn its answer into an argument error.
  Reply prepare = h.Call("prepare", EncodableValue("ignored"));
  EXPECT_EQ(prepare.kind, Kind::kSuccess);
  EXPECT_EQ(prepare.value, EncodableValue(true));
  Reply locale = h.Call("setLocale", Map({{"locale", EncodableValue("en_US")}}));
  EXPECT_EQ(locale.kind, Kind::kSuccess);
  // A successful setLocale carries a null, unlike prepare, which answers true.
  EXPECT_TRUE(locale.value.IsNull());
  for (const char* name : {"Prepare", "START", "ping", "", "compat.restoreproxy", "vosk/vpn"}) {
    EXPECT_EQ(h.Call(name).kind, Kind::kNotImplemented) << name;
  }
}

// Follows setup and getSealKeyId into the simulated core and back, first with success and then
// with a failure switched on in the same loaded library.
TEST(VpnPluginDispatch, SetupAndSealKeyIdReachTheCore) {
  PluginHarness h(CoreBuild::kFull);
  Reply setup = h.Call("setup", Map({{"baseDir", EncodableValue((h.dir_.path() / "core").string())}}));
  EXPECT_EQ(setup.kind, Kind::kSuccess);
  EXPECT_EQ(setup.value, EncodableValue(true));
  // An absent tempDir reaches the core as an empty folder.
  EXPECT_NE(std::get<std::string>(h.Call("recentLogs").value).find("temp=\n"), std::string::npos);

  Reply key = h.Call("getSealKeyId");
  EXPECT_EQ(key.kind, Kind::kSuccess);
  EXPECT_EQ(key.value, EncodableValue(std::string("sim-seal-key-1")));

  // The fault is set after a setup that worked, which also shows that a second setup goes to the
  // core again and isn't answered from the first.
  SetEnv("VOSK_SIM_FAULT", "setup_fail");
  Reply failed = h.Call("setup", Map({{"baseDir", EncodableValue("/nowhere")}}));
  // The code is the plugin's own, while the message holds the core's text. It is searched for and
  // not compared whole, so the words around it may vary.
  EXPECT_EQ(failed.code, "SetupFailed");
  EXPECT_NE(failed.message.find("simulated failure"), std::string::npos) << failed.message;
}

// With no library to load, each method falls back in its own way: setup, getSealKeyId and start
// pass on the load error, ping.run and speedtest.run have fixed texts, recentLogs gives an empty
// string, and stop succeeds.
TEST(VpnPluginDispatch, WithoutTheCoreLibraryEveryMethodStillAnswers) {
  PluginHarness h(CoreBuild::kMissing);
  // The wait also ends when the load fails. Only then is the load error complete enough to be
  // compared with the replies below.
  h.core_.WaitLoaded();
  const std::string load_error = h.core_.NotLoadedMessage();
  ASSERT_NE(load_error.find("LoadLibrary("), std::string::npos) << load_error;

  Reply setup = h.Call("setup", Map({{"baseDir", EncodableValue("/base")}}));
  EXPECT_EQ(setup.code, "SetupFailed");
  EXPECT_EQ(setup.message, load_error);
  Reply key = h.Call("getSealKeyId");
  EXPECT_EQ(key.code, "LibvoskNotLoaded");
  EXPECT_EQ(key.message, load_error);
  Reply ping = h.Call("ping.run", Map({{"outboundsJson", EncodableValue("[]")}}));
  EXPECT_EQ(ping.code, "PING_FAIL");
  EXPECT_EQ(ping.message, "libvosk not loaded");
  // The availability check comes before the argument check. With the full build a value that isn't
  // a map would give BAD_ARG here.
  Reply speed = h.Call("speedtest.run", EncodableValue("not even a map"));
  EXPECT_EQ(speed.code, "NOT_AVAILABLE");
  EXPECT_EQ(speed.message, "vosk_speed_test not exported by this libvosk.dll build");
  EXPECT_EQ(h.Call("recentLogs").value, EncodableValue(std::string()));

  // Gives the live proxy a known value first, so that the comparison after the failed start proves
  // a restore.
  h.SetLiveProxy(PluginHarness::UsersSettings());
  // A system-proxy start sets the proxy before it calls the core, so a core that can't be called
  // must lead to the proxy being put back and the backup file removed.
  Reply start = h.Start("systemProxy", 7890, "{}");
  EXPECT_EQ(start.code, "StartFailed");
  EXPECT_EQ(start.message, load_error);
  EXPECT_EQ(h.LiveProxy(), PluginHarness::UsersSettings()) << "the proxy set for the start was not restored";
  EXPECT_FALSE(std::filesystem::exists(h.BackupPath()));
  EXPECT_EQ(h.Call("stop").kind, Kind::kSuccess);
}

// The library does load here, as IsLoaded confirms, so NOT_AVAILABLE must come from the absent
// export and not from a failed load.
TEST(VpnPluginDispatch, SpeedTestIsNotAvailableWithoutTheOptionalExportEvenWithBadArguments) {
  PluginHarness h(CoreBuild::kMinimal);
  h.core_.WaitLoaded();
  ASSERT_TRUE(h.core_.IsLoaded());
  // The second value lacks a url and would give BAD_ARG with the full build; here the absent
  // export is reported first.
  for (const EncodableValue& args : {EncodableValue(), Map({{"outboundJson", EncodableValue("{}")}})}) {
    Reply reply = h.Call("speedtest.run", args);
    EXPECT_EQ(reply.code, "NOT_AVAILABLE");
    EXPECT_EQ(reply.message, "vosk_speed_test not exported by this libvosk.dll build");
  }
  EXPECT_EQ(h.Call("recentLogs").value, EncodableValue(std::string()));
}

// Until release is set, only EXPECT is used: an ASSERT that returned early would destroy h while
// its load was still blocked on the promise.
TEST(VpnPluginDispatch, WhileTheCoreIsStillLoadingQuickMethodsAnswerAndWorkersWait) {
  // The load stays held back until the test lets it finish.
  std::promise<void> release;
  // A shared_future can be copied into the loader by value, and each copy waits for the same
  // promise.
  std::shared_future<void> released = release.get_future().share();
  PluginHarness h(CorePath(CoreBuild::kFull), true, [released](const std::filesystem::path& path, std::string& error) {
    // Holds up the loading only. The real library is opened afterwards, so the calls after the
    // release meet a working core.
    released.wait();
    return platform::DynamicLibrary::Open(path, error);
  });
  // NOT_AVAILABLE and not BAD_ARG: until the load has ended the method neither waits for it nor
  // looks at its arguments.
  Reply speed = h.Call("speedtest.run", EncodableValue("bad arguments too"));
  EXPECT_EQ(speed.code, "NOT_AVAILABLE");
  EXPECT_EQ(h.Call("recentLogs").value, EncodableValue(std::string()));
  EXPECT_EQ(h.Call("prepare").value, EncodableValue(true));
  auto key_reply = h.Invoke("getSealKeyId");  // waits in its worker for the load
  h.loop_.RunPending();
  // The loop has run and the reply is still open, so the wait for the load sits in the worker and
  // doesn't block the loop.
  EXPECT_FALSE(key_reply->done);
  release.set_value();
  Reply key = h.Call("getSealKeyId");
  // Two workers were waiting for the same load and their order isn't fixed, so the earlier reply
  // gets a wait of its own.
  ASSERT_TRUE(h.RunUntil([&] { return key_reply->done; }));
  EXPECT_EQ(key_reply->value, EncodableValue(std::string("sim-seal-key-1")));
  EXPECT_EQ(key.value, EncodableValue(std::string("sim-seal-key-1")));
  // The same kind of bad argument is now judged on its merits, so the earlier NOT_AVAILABLE was
  // not remembered past the load.
  Reply speed_after = h.Call("speedtest.run", EncodableValue("bad arguments"));
  EXPECT_EQ(speed_after.code, "BAD_ARG");
}

// Ping answers as the core gives them, and the list the application receives.
struct PingCase {
  const char* name;
  // Text the simulated core hands back, passed to it through VOSK_SIM_PING_REPLY.
  const char* answer;
  // Chooses what is compared: the rows of a success, or the message of a PING_FAIL.
  bool ok;
  // The expected "ms" and "error" of each row, in the order of the answer.
  std::vector<std::pair<int64_t, std::string>> rows;  // when ok
  const char* error;                                  // when not
};

TEST(VpnPluginDispatch, PingRepliesFollowTheCoresAnswer) {
  PluginHarness h(CoreBuild::kFull);
  // Blank text is an empty response, an object passes on its "error", and an object without one or
  // broken JSON becomes "ping failed". A JSON null is an empty list. In a list a missing delay_ms
  // reads as 0, 12.7 is cut to 12, and 99999999999 stays whole, so ms needs more than 32 bits.
  // Elements that aren't objects are dropped: [1,"x",{"delay_ms":4},null] gives one row.
  const PingCase cases[] = {
      {"empty", "", false, {}, "empty response from libvosk"},
      {"blank", " \r\n\t ", false, {}, "empty response from libvosk"},
      {"whole failure", R"({"error":"probe: dns failed"})", false, {}, "probe: dns failed"},
      {"object without error", R"({"outbounds":0})", false, {}, "ping failed"},
      {"not json", "[{\"delay_ms\":5", false, {}, "ping failed"},
      {"empty list", "[]", true, {}, ""},
      {"two rows", R"([{"tag":"a","delay_ms":120,"error":""},{"tag":"b","error":"dial tcp: refused"}])", true,
       {{120, ""}, {0, "dial tcp: refused"}}, ""},
      {"negative, fraction, blanks", R"([{"delay_ms": -1},{"delay_ms":12.7},{"delay_ms" :  33}])", true,
       {{-1, ""}, {12, ""}, {33, ""}}, ""},
      {"escaped quote", R"([{"delay_ms":1,"error":"say \"hi\""}])", true, {{1, "say \"hi\""}}, ""},
      {"null", "null", true, {}, ""},
      {"non-objects skipped", R"([1,"x",{"delay_ms":4},null])", true, {{4, ""}}, ""},
      {"huge delay", R"([{"delay_ms":99999999999}])", true, {{99999999999, ""}}, ""},
  };
  for (const auto& c : cases) {
    SetEnv("VOSK_SIM_PING_REPLY", c.answer);
    // An empty variable would mean "no script": send a blank for the empty case instead.
    if (std::string(c.answer).empty()) SetEnv("VOSK_SIM_PING_REPLY", " ");
    // The request holds one outbound in each case while the answers hold up to three rows, so the
    // length of the list follows the core's answer and not the request.
    Reply reply = h.Call("ping.run", Map({{"outboundsJson", EncodableValue("[{}]")}}));
    if (!c.ok) {
      EXPECT_EQ(reply.kind, Kind::kError) << c.name;
      EXPECT_EQ(reply.code, "PING_FAIL") << c.name;
      EXPECT_EQ(reply.message, c.error) << c.name;
      continue;
    }
    // These must be ASSERTs: std::get throws on a reply of another type, and the loop below
    // indexes c.rows by the size of the list.
    ASSERT_EQ(reply.kind, Kind::kSuccess) << c.name << ": " << reply.message;
    const auto& list = std::get<EncodableList>(reply.value);
    ASSERT_EQ(list.size(), c.rows.size()) << c.name;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(IntAt(list[i], "ms"), c.rows[i].first) << c.name << " row " << i;
      EXPECT_EQ(StringAt(list[i], "error"), c.rows[i].second) << c.name << " row " << i;
    }
  }
}

// The simulated core puts the round count it received in place of {rounds}, so "ms" in the reply
// shows what the plugin passed on.
TEST(VpnPluginDispatch, RoundsAcceptOnly32BitIntegers) {
  PluginHarness h(CoreBuild::kFull);
  SetEnv("VOSK_SIM_PING_REPLY", R"([{"delay_ms":{rounds}}])");
  struct Case {
    const char* name;
    // A null here means the key is left out of the call, not sent as null.
    EncodableValue rounds;
    // The count that must reach the core. Whatever isn't a 32-bit integer becomes the default of
    // 1, even 2.0 and "2". 1 << 33 also gives 1; cut down to its low 32 bits it would have given
    // 0.
    int64_t passed;
  } cases[] = {{"absent", EncodableValue(), 1},
               {"int32", EncodableValue(int32_t{2}), 2},
               {"int64 beyond 32 bits", EncodableValue(int64_t{1} << 33), 1},
               {"double", EncodableValue(2.0), 1},
               {"string", EncodableValue("2"), 1}};
  for (const auto& c : cases) {
    EncodableMap args{{EncodableValue("outboundsJson"), EncodableValue("[{}]")}};
    if (!c.rounds.IsNull()) args.emplace(EncodableValue("rounds"), c.rounds);
    Reply reply = h.Call("ping.run", EncodableValue(args));
    ASSERT_EQ(reply.kind, Kind::kSuccess) << c.name;
    EXPECT_EQ(IntAt(std::get<EncodableList>(reply.value).at(0), "ms"), c.passed) << c.name;
  }
}

// The application may read speed_bps, downloaded_bytes, duration_ms and error without checking for
// them: what the core leaves out arrives as 0.
TEST(VpnPluginDispatch, SpeedTestRepliesAlwaysCarryAllFourKeys) {
  PluginHarness h(CoreBuild::kFull);
  h.core_.WaitLoaded();
  const EncodableValue args = Map({{"outboundJson", EncodableValue("{}")}, {"url", EncodableValue("http://127.0.0.1:1/")}});
  // {max_bytes} is replaced by the limit the core received. duration_ms is left out on purpose, to
  // see it filled in with 0.
  SetEnv("VOSK_SIM_SPEED_REPLY", R"({"speed_bps":1000000,"downloaded_bytes":{max_bytes},"error":""})");
  Reply reply = h.Call("speedtest.run", args);
  ASSERT_EQ(reply.kind, Kind::kSuccess);
  EXPECT_EQ(IntAt(reply.value, "speed_bps"), 1000000);
  EXPECT_EQ(IntAt(reply.value, "downloaded_bytes"), 0) << "maxBytes absent passes 0";
  EXPECT_EQ(IntAt(reply.value, "duration_ms"), 0);
  EXPECT_EQ(StringAt(reply.value, "error"), "");

  // This time downloaded_bytes is left out, and the escaped quotes must reach the application as
  // plain ones.
  SetEnv("VOSK_SIM_SPEED_REPLY", R"({"speed_bps":0,"error":"timeout \"x\""})");
  reply = h.Call("speedtest.run", args);
  EXPECT_EQ(StringAt(reply.value, "error"), "timeout \"x\"");
  EXPECT_EQ(IntAt(reply.value, "downloaded_bytes"), 0);

  // An empty variable means no scripted reply, so the previous answer can't get in the way of the
  // crash.
  SetEnv("VOSK_SIM_SPEED_REPLY", "");
  SetEnv("VOSK_SIM_FAULT", "crash_speed_test");
  reply = h.Call("speedtest.run", args);
  // A crash in the speed test is still a success reply. It is told through the "error" entry, with
  // the numbers at 0.
  ASSERT_EQ(reply.kind, Kind::kSuccess);
  EXPECT_EQ(StringAt(reply.value, "error"), "libvosk crashed during speed test");
  EXPECT_EQ(IntAt(reply.value, "speed_bps"), 0);
}

TEST(VpnPluginDispatch, MaxBytesTakesEitherIntegerWidth) {
  PluginHarness h(CoreBuild::kFull);
  h.core_.WaitLoaded();
  SetEnv("VOSK_SIM_SPEED_REPLY", R"({"downloaded_bytes":{max_bytes}})");
  // 20971520 fits into 32 bits and 1 << 40 (1099511627776) doesn't. Both must come back unchanged,
  // so unlike rounds this limit is neither cut nor replaced by a default.
  for (int64_t max_bytes : {int64_t{20971520}, int64_t{1} << 40}) {
    Reply reply = h.Call("speedtest.run", Map({{"outboundJson", EncodableValue("{}")},
                                               {"url", EncodableValue("http://127.0.0.1:1/")},
                                               {"maxBytes", EncodableValue(max_bytes)}}));
    EXPECT_EQ(IntAt(reply.value, "downloaded_bytes"), max_bytes);
  }
}

// A crash inside an export must end as a reply or an event, never as the end of the host process.
TEST(VpnPluginDispatch, ACoreThatCrashesInEveryExportLeavesTheHostAnswering) {
  PluginHarness h(CoreBuild::kFull);
  // Faults are given as one comma-separated list, so all of them are active at once for the calls
  // below.
  SetEnv("VOSK_SIM_FAULT",
         "crash_setup,crash_start,crash_stop,crash_status,crash_traffic,crash_get_seal_key_id,"
         "crash_ping_outbounds,crash_speed_test,crash_recent_logs,crash_last_error");
  Reply setup = h.Call("setup", Map({{"baseDir", EncodableValue("/b")}}));
  EXPECT_EQ(setup.code, "SetupFailed");
  EXPECT_NE(setup.message.find("vosk_setup crashed"), std::string::npos) << setup.message;
  Reply start = h.Start("tun", 7890, "{}");
  EXPECT_EQ(start.code, "StartFailed");
  EXPECT_NE(start.message.find("vosk_start crashed"), std::string::npos) << start.message;
  Reply ping = h.Call("ping.run", Map({{"outboundsJson", EncodableValue("[]")}}));
  EXPECT_EQ(ping.message, "libvosk crashed during ping");
  // A crash here gives an empty string as the key id and not an error code, so callers have to
  // treat an empty id as no key.
  EXPECT_EQ(h.Call("getSealKeyId").value, EncodableValue(std::string()));
  EXPECT_EQ(h.Call("recentLogs").kind, Kind::kSuccess);
  EXPECT_EQ(h.Call("stop").kind, Kind::kSuccess);

  // Both listeners are in place before the cycle runs. A crashed status call then shows as the
  // state "error", and a crashed traffic call still sends one event with zeros.
  h.ListenStatus();
  h.ListenTraffic();
  h.FirstMonitorCycle();
  ASSERT_EQ(h.status_events_.size(), 1u);
  EXPECT_EQ(StringAt(h.status_events_[0], "state"), "error");
  EXPECT_EQ(StringAt(h.status_events_[0], "message"), "libvosk crashed");
  ASSERT_EQ(h.traffic_events_.size(), 1u);
  EXPECT_EQ(IntAt(h.traffic_events_[0], "down"), 0);

  // With the faults gone the same loaded library answers normally, so an earlier crash doesn't
  // shut the core out for good.
  SetEnv("VOSK_SIM_FAULT", "");
  EXPECT_EQ(h.Call("getSealKeyId").value, EncodableValue(std::string("sim-seal-key-1")));
}

TEST(VpnPluginDispatch, StatusTextsThatAreNullGarbageOrHugeStillGiveEvents) {
  struct Case {
    const char* fault;
    const char* state;
    // Length of the message in bytes, 0 when there is none. The huge case is 4u << 20, or 4194304
    // bytes, so the text must come through without being shortened.
    size_t message_size;
  } cases[] = {{"status_null", "stopped", 0}, {"status_garbage", "stopped", 0}, {"huge_status", "error", 4u << 20}};
  for (const auto& c : cases) {
    // A new harness for each row: status goes out only when it changes, and the count of exactly
    // one event holds only for a plugin that hasn't reported yet.
    PluginHarness h(CoreBuild::kFull);
    h.core_.WaitLoaded();
    SetEnv("VOSK_SIM_FAULT", c.fault);
    h.ListenStatus();
    h.FirstMonitorCycle();
    ASSERT_EQ(h.status_events_.size(), 1u) << c.fault;
    EXPECT_EQ(StringAt(h.status_events_[0], "state"), c.state) << c.fault;
    const std::string message = StringAt(h.status_events_[0], "message");
    // StringAt returns "<absent>" for a missing entry. Its own 8 characters must not count as a
    // message, so it is mapped to 0.
    EXPECT_EQ(message == "<absent>" ? 0 : message.size(), c.message_size) << c.fault;
    EXPECT_EQ(h.Call("prepare").value, EncodableValue(true)) << c.fault;
  }
}

}  // namespace
}  // namespace vosk::testing
