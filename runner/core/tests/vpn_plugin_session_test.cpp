// Start, stop, the system proxy around them, the tamper watch, power events and teardown,
// with the plugin driving the stand-in core.
#include <gtest/gtest.h>

#include "runner/core/tests/plugin_harness.h"
#include "sim/common/loopback_http.h"

namespace vosk::testing {
namespace {

using Kind = Reply::Kind;
using std::chrono::milliseconds;

// Each case gets a new harness with the user's proxy settings live and the core loaded, and ends
// with a stop so that no started core outlasts it.
class VpnPluginSession : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.SetLiveProxy(PluginHarness::UsersSettings());
    // The plugin loads the core on a thread of its own; a monitor cycle that ran before the
    // load ended would add a "libvosk not loaded" event these cases don't count.
    h_.core_.WaitLoaded();
  }
  void TearDown() override {
    // Cases that destroy the plugin leave plugin_ null and have nothing to stop. In the others
    // stop must succeed even if the case already stopped or never started.
    if (h_.plugin_) EXPECT_EQ(h_.Call("stop").kind, Kind::kSuccess);
  }

  PluginHarness h_{CoreBuild::kFull};
  // Chosen once for a case, so the core's configuration, the start settings and OurProxy(port_)
  // name the same port.
  const uint16_t port_ = sim::FreeLoopbackPort();
};

TEST_F(VpnPluginSession, TunnelModeLeavesTheSystemProxyAlone) {
  // Only the exact spellings "systemProxy" and "compat" touch the proxy. "SystemProxy", "COMPAT"
  // and an empty mode run as a tunnel and are not refused.
  for (const char* mode : {"tun", "SystemProxy", "COMPAT", ""}) {
    Reply start = h_.Start(mode, port_, PluginHarness::MixedConfig(port_));
    ASSERT_EQ(start.kind, Kind::kSuccess) << mode << ": " << start.message;
    EXPECT_EQ(start.value, EncodableValue(true));
    EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings()) << mode;
    EXPECT_FALSE(std::filesystem::exists(h_.BackupPath())) << mode;
    Reply stop = h_.Call("stop");
    EXPECT_EQ(stop.kind, Kind::kSuccess);
    // stop answers with a null, where start answers true.
    EXPECT_TRUE(stop.value.IsNull());
    EXPECT_EQ(h_.CoreState(), "idle");
  }
  // compat.restoreProxy after a tunnel start has nothing to put back.
  ASSERT_EQ(h_.Start("tun", port_, PluginHarness::MixedConfig(port_)).kind, Kind::kSuccess);
  EXPECT_EQ(h_.Call("compat.restoreProxy").kind, Kind::kSuccess);
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
}

TEST_F(VpnPluginSession, SystemProxyModeSetsTheProxyAndStopPutsTheUsersBack) {
  // The two modes must behave alike. Running them in turn on one plugin also shows that a stop
  // leaves nothing behind that disturbs the next start.
  for (const char* mode : {"systemProxy", "compat"}) {
    Reply start = h_.Start(mode, port_, PluginHarness::MixedConfig(port_));
    ASSERT_EQ(start.kind, Kind::kSuccess) << mode << ": " << start.message;
    EXPECT_EQ(h_.LiveProxy(), PluginHarness::OurProxy(port_)) << mode;
    // The backup file exists for as long as our proxy is set; after a crash it is what the user's
    // settings are restored from.
    EXPECT_TRUE(std::filesystem::exists(h_.BackupPath()));
    EXPECT_EQ(h_.Call("stop").kind, Kind::kSuccess);
    EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings()) << mode;
    EXPECT_FALSE(std::filesystem::exists(h_.BackupPath()));
  }
}

TEST_F(VpnPluginSession, MixedPortDefaultsTo7890) {
  // A port that is absent, a string or a bool falls back to 7890. "8080" is not parsed as a
  // number.
  for (const EncodableValue& port : {EncodableValue(), EncodableValue("8080"), EncodableValue(true)}) {
    EncodableMap settings{{EncodableValue("tunnelMode"), EncodableValue("systemProxy")}};
    // A null stands for a call without the mixedPort key.
    if (!port.IsNull()) settings.emplace(EncodableValue("mixedPort"), port);
    // A configuration without a mixed inbound: the core binds nothing, so 7890 may be taken.
    Reply start = h_.Call("start", Map({{"configJson", EncodableValue("{}")}, {"userSettings", EncodableValue(settings)}}));
    ASSERT_EQ(start.kind, Kind::kSuccess) << start.message;
    EXPECT_EQ(h_.LiveProxy().proxy_server, u"127.0.0.1:7890");
    EXPECT_EQ(h_.Call("stop").kind, Kind::kSuccess);
  }
  // An empty userSettings map is a tunnel start.
  Reply start = h_.Call("start", Map({{"configJson", EncodableValue("{}")}, {"userSettings", Map({})}}));
  EXPECT_EQ(start.kind, Kind::kSuccess);
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
}

TEST_F(VpnPluginSession, AnAlreadyExistsFailureIsRetriedOnceAfterAPause) {
  // The fault travels in the core's configuration. InvokeStart returns at once, which leaves the
  // test free to move the clock while the worker pauses.
  auto reply = h_.InvokeStart("systemProxy", port_, PluginHarness::MixedConfig(port_, "already_exists_once"));
  // Time may only be moved once the worker has entered its pause; an earlier Advance could pass
  // before there is a sleep to end.
  ASSERT_TRUE(h_.RunUntil([&] { return h_.sleeper_.entered() >= 1; }));
  EXPECT_EQ(h_.sleeper_.requested(), std::vector<milliseconds>{milliseconds(1500)});
  EXPECT_FALSE(reply->done);
  // 1499 and 1 make up the 1500 ms asked for. The time is simulated, so the retry follows without
  // a real wait.
  h_.sleeper_.Advance(milliseconds(1499));
  h_.sleeper_.Advance(milliseconds(1));
  ASSERT_TRUE(h_.RunUntil([&] { return reply->done; }));
  EXPECT_EQ(reply->kind, Kind::kSuccess) << reply->message;
  EXPECT_EQ(h_.CoreState(), "started");
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::OurProxy(port_));
}

// The proxy stays set through the pause, because the retry still needs it. Only the second failure
// ends the start and restores the user's settings.
TEST_F(VpnPluginSession, TwoAlreadyExistsFailuresEndInStartFailedWithTheProxyRestored) {
  auto reply = h_.InvokeStart("systemProxy", port_, PluginHarness::MixedConfig(port_, "already_exists"));
  ASSERT_TRUE(h_.RunUntil([&] { return h_.sleeper_.entered() >= 1; }));
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::OurProxy(port_)) << "the proxy is set before the core starts";
  h_.sleeper_.Advance(milliseconds(1500));
  ASSERT_TRUE(h_.RunUntil([&] { return reply->done; }));
  EXPECT_EQ(reply->code, "StartFailed");
  EXPECT_NE(reply->message.find("already exists"), std::string::npos) << reply->message;
  EXPECT_EQ(h_.sleeper_.requested().size(), 1u) << "one retry only";
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
  EXPECT_FALSE(std::filesystem::exists(h_.BackupPath()));
}

// Only "already exists" is worth a retry. "address already in use" shares a word with it, so a
// looser match on the text would retry the wrong failure.
TEST_F(VpnPluginSession, OtherStartFailuresAreNotRetriedAndPassTheCoresTextOn) {
  struct Case {
    const char* fault;
    const char* text;
  } cases[] = {{"fwpm", "FwpmFilterAdd0"}, {"port_in_use", "address already in use"}};
  for (const auto& c : cases) {
    // No stop is needed between the rows: a failed start has put the proxy back by itself, and the
    // next row begins from the user's settings.
    Reply start = h_.Start("systemProxy", port_, PluginHarness::MixedConfig(port_, c.fault));
    EXPECT_EQ(start.code, "StartFailed") << c.fault;
    EXPECT_NE(start.message.find(c.text), std::string::npos) << start.message;
    EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings()) << c.fault;
  }
  // No pause was asked for in either row, so neither start was retried.
  EXPECT_TRUE(h_.sleeper_.requested().empty());
}

// The live settings are read before the core is started. Without them there would be nothing to
// restore later, so the start ends there with a code of its own, ProxyError.
TEST_F(VpnPluginSession, AProxyThatCannotBeReadFailsTheStartWithoutStartingTheCore) {
  h_.backend_.fail_query = true;
  Reply start = h_.Start("systemProxy", port_, PluginHarness::MixedConfig(port_));
  EXPECT_EQ(start.code, "ProxyError");
  EXPECT_EQ(start.message, "InternetQueryOption failed: 12029");
  EXPECT_EQ(h_.CoreState(), "idle");
  // Queries have to work again before the stop in TearDown runs.
  h_.backend_.fail_query = false;
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
}

// The watch runs inside the monitor cycle and reports through the status events. The state stays
// "connected" throughout, and the kind of change is told by the prefix of the message.
TEST_F(VpnPluginSession, TheTamperWatchReportsEachChangeOnceAndItsUndoing) {
  h_.ListenStatus();
  h_.FirstMonitorCycle();
  ASSERT_EQ(h_.Start("systemProxy", port_, PluginHarness::MixedConfig(port_)).kind, Kind::kSuccess);
  h_.NextMonitorCycle();
  ASSERT_EQ(h_.StatusEventsWith("connected", "<absent>"), 1u);

  // Only the server differs from our proxy, which makes this a redirect. The user's settings, set
  // further down, count as turned off.
  auto redirected = PluginHarness::OurProxy(port_);
  redirected.proxy_server = u"127.0.0.1:8080";
  h_.SetLiveProxy(redirected);
  h_.NextMonitorCycle();
  // The second cycle sees the same change again and must not report it twice.
  h_.NextMonitorCycle();
  EXPECT_EQ(h_.StatusEventsWith("connected", "compat-tamper:system proxy was redirected to 127.0.0.1:8080"), 1u);

  // Here our proxy comes back from outside the channel, and the watch answers with an untamper
  // notice.
  h_.SetLiveProxy(PluginHarness::OurProxy(port_));
  h_.NextMonitorCycle();
  EXPECT_EQ(h_.StatusEventsWith("connected", "compat-untamper:"), 1u);

  h_.SetLiveProxy(PluginHarness::UsersSettings());
  h_.NextMonitorCycle();
  EXPECT_EQ(h_.StatusEventsWith("connected", "compat-tamper:system proxy was turned off externally"), 1u);

  // Putting it back through the channel resumes the watch without an untamper notice.
  EXPECT_EQ(h_.Call("compat.restoreProxy").kind, Kind::kSuccess);
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::OurProxy(port_));
  h_.NextMonitorCycle();
  // Still 1, the notice from the earlier undoing: a restore the application asked for itself isn't
  // reported back to it.
  EXPECT_EQ(h_.StatusEventsWith("connected", "compat-untamper:"), 1u);

  // Clearing ends the watch and puts the user's settings back while the core keeps running.
  EXPECT_EQ(h_.Call("compat.clearProxy").kind, Kind::kSuccess);
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
  EXPECT_EQ(h_.CoreState(), "started");
  // Taken after clearProxy. The proxy is no longer ours at this point, yet the next cycle must add
  // neither a tamper notice nor a new state.
  const size_t events = h_.status_events_.size();
  h_.NextMonitorCycle();
  EXPECT_EQ(h_.status_events_.size(), events);
  // Clearing isn't final: while the core runs, our proxy can be applied again.
  EXPECT_EQ(h_.Call("compat.restoreProxy").kind, Kind::kSuccess);
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::OurProxy(port_));

  // After a stop nothing listens on the port any more, so nothing is re-applied.
  EXPECT_EQ(h_.Call("stop").kind, Kind::kSuccess);
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
  EXPECT_EQ(h_.Call("compat.restoreProxy").kind, Kind::kSuccess);
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
}

TEST_F(VpnPluginSession, TunnelModeNeverReportsTampering) {
  h_.ListenStatus();
  h_.FirstMonitorCycle();
  ASSERT_EQ(h_.Start("tun", port_, PluginHarness::MixedConfig(port_)).kind, Kind::kSuccess);
  // A foreign proxy on another port, which in system-proxy mode would be reported as a redirect.
  auto other = PluginHarness::OurProxy(9999);
  h_.SetLiveProxy(other);
  h_.NextMonitorCycle();
  h_.NextMonitorCycle();
  // The prefix "compat-" covers both the tamper and the untamper notices.
  for (const auto& e : h_.status_events_) EXPECT_EQ(StringAt(e, "message").find("compat-"), std::string::npos);
}

TEST_F(VpnPluginSession, StatusIsDeliveredOncePerChangeAndAgainAfterANewListen) {
  h_.ListenStatus();
  h_.ListenTraffic();
  h_.FirstMonitorCycle();
  h_.NextMonitorCycle();
  h_.NextMonitorCycle();
  ASSERT_EQ(h_.status_events_.size(), 1u);
  EXPECT_EQ(StringAt(h_.status_events_[0], "state"), "stopped");
  EXPECT_EQ(StringAt(h_.status_events_[0], "message"), "<absent>");
  EXPECT_EQ(h_.traffic_events_.size(), 3u) << "traffic goes out every cycle";

  h_.ListenStatus();  // a second listen replaces the first and hears the state again
  h_.NextMonitorCycle();
  EXPECT_EQ(h_.status_events_.size(), 2u);
  // The log holds this line once for each listen, so the second one reached the plugin as a new
  // listen.
  EXPECT_EQ(std::count(h_.log_.begin(), h_.log_.end(), "VpnPlugin::OnStatusListen (locking sink_mutex_)"), 2);

  h_.traffic_.Cancel();
  h_.NextMonitorCycle();
  ASSERT_EQ(h_.Start("tun", port_, PluginHarness::MixedConfig(port_)).kind, Kind::kSuccess);
  h_.NextMonitorCycle();
  EXPECT_EQ(StringAt(h_.status_events_.back(), "state"), "connected") << "status goes on without traffic";
  // Three cycles before the second listen and one after it make 4; the two cycles since the cancel
  // added none.
  EXPECT_EQ(h_.traffic_events_.size(), 4u);
}

// Both resume codes follow one suspend, but the connection may be stopped and reported only once.
TEST_F(VpnPluginSession, AResumeAfterSleepStopsAnActiveConnectionOnce) {
  h_.ListenStatus();
  h_.FirstMonitorCycle();
  ASSERT_EQ(h_.Start("systemProxy", port_, PluginHarness::MixedConfig(port_)).kind, Kind::kSuccess);
  h_.NextMonitorCycle();
  // Sends a power event the way the host window would. The result 1 means the plugin handled the
  // message.
  auto power = [&](uintptr_t event) {
    return h_.registrar_.HandleTopLevelWindowProc(h_.view_.root(), 0x218, event, 0);
  };
  EXPECT_EQ(power(4), 1);  // suspend
  EXPECT_EQ(power(7), 1);  // resume after suspend
  EXPECT_EQ(power(18), 1);  // the automatic resume that follows it
  // The notice is delivered by the loop and needs no monitor cycle.
  h_.loop_.RunPending();
  EXPECT_EQ(h_.StatusEventsWith("stopped", "power-resume:woke from sleep"), 1u);
  // The notice can arrive before the core has finished stopping, so its state is waited for.
  ASSERT_TRUE(h_.WaitForCoreState("idle"));
  // The proxy stays as it was until the application starts or stops again.
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::OurProxy(port_));
  // The following cycles report the plain "stopped" without the power-resume text, and the proxy
  // that is still set must not count as tampering.
  h_.NextMonitorCycle();
  h_.NextMonitorCycle();
  EXPECT_EQ(StringAt(h_.status_events_.back(), "state"), "stopped");
  EXPECT_EQ(StringAt(h_.status_events_.back(), "message"), "<absent>");
  for (const auto& e : h_.status_events_) EXPECT_EQ(StringAt(e, "message").find("compat-tamper"), std::string::npos);

  // This start finds our own proxy still live. The stop must nevertheless bring back the user's
  // settings, so the first backup may not be overwritten with our proxy.
  ASSERT_EQ(h_.Start("systemProxy", port_, PluginHarness::MixedConfig(port_)).kind, Kind::kSuccess);
  EXPECT_EQ(h_.Call("stop").kind, Kind::kSuccess);
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
}

TEST_F(VpnPluginSession, SleepWithoutAConnectionChangesNothing) {
  h_.ListenStatus();
  h_.FirstMonitorCycle();
  const auto before = h_.status_events_.size();
  EXPECT_EQ(h_.registrar_.HandleTopLevelWindowProc(h_.view_.root(), 0x218, 4, 0), 1);
  EXPECT_EQ(h_.registrar_.HandleTopLevelWindowProc(h_.view_.root(), 0x218, 7, 0), 1);
  EXPECT_EQ(h_.registrar_.HandleTopLevelWindowProc(h_.view_.root(), 0x218, 10, 0), 1);  // other codes too
  // A message that isn't a power event gives no result, which leaves it to others to handle.
  EXPECT_EQ(h_.registrar_.HandleTopLevelWindowProc(h_.view_.root(), 0x0112, 0, 0), std::nullopt);
  h_.loop_.RunPending();
  EXPECT_EQ(h_.status_events_.size(), before);
}

TEST_F(VpnPluginSession, DestroyingThePluginWhileConnectedStopsTheCoreAndRestoresTheProxy) {
  h_.ListenStatus();
  ASSERT_EQ(h_.Start("systemProxy", port_, PluginHarness::MixedConfig(port_)).kind, Kind::kSuccess);
  // No stop is called first: the destruction itself has to stop the core, restore the proxy and
  // remove the backup file.
  h_.DestroyPlugin();
  EXPECT_EQ(h_.CoreState(), "idle");
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
  EXPECT_FALSE(std::filesystem::exists(h_.BackupPath()));
  EXPECT_EQ(h_.Call("prepare").kind, Kind::kNotImplemented) << "the channel is no longer served";
}

TEST_F(VpnPluginSession, AWorkerStillRunningWhenThePluginDiesDoesNotTouchIt) {
  auto reply = h_.InvokeStart("systemProxy", port_, PluginHarness::MixedConfig(port_, "hang_start"));
  // The worker must be inside the core's start before the plugin goes; otherwise the case would
  // only test a start that hadn't begun.
  ASSERT_TRUE(h_.WaitForCoreState("starting"));
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::OurProxy(port_));
  h_.DestroyPlugin();  // stops the core, which ends the hanging start
  ASSERT_TRUE(h_.RunUntil([&] { return reply->done; }));
  EXPECT_EQ(reply->kind, Kind::kNotImplemented) << "the reply was dropped with the plugin";
  // The start never came to an end of its own, but the proxy it had set is restored all the same.
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
  EXPECT_FALSE(std::filesystem::exists(h_.BackupPath()));
}

// Unlike in the case before, the plugin lives on after the notice, so the interrupted start still
// gets its reply, with the plugin's own text as the message.
TEST_F(VpnPluginSession, AHostShutdownDuringAStartCannotLeaveTheProxySet) {
  auto reply = h_.InvokeStart("systemProxy", port_, PluginHarness::MixedConfig(port_, "hang_start"));
  ASSERT_TRUE(h_.WaitForCoreState("starting"));
  h_.registrar_.NotifyShutdown();
  ASSERT_TRUE(h_.RunUntil([&] { return reply->done; }));
  EXPECT_EQ(reply->code, "StartFailed");
  EXPECT_EQ(reply->message, "the host is shutting down");
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());

  // A start that only begins now neither sets the proxy nor starts the core.
  Reply late = h_.Start("systemProxy", port_, PluginHarness::MixedConfig(port_));
  EXPECT_EQ(late.code, "StartFailed");
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
  EXPECT_EQ(h_.CoreState(), "idle");
}

// A plain TEST, because the fixture's harness creates its plugin at once and the backup has to
// exist before that.
TEST(VpnPluginStartUp, ABackupLeftByACrashedRunIsPutBackWhenThePluginComesUp) {
  PluginHarness h(CoreBuild::kFull, /*create_plugin=*/false);
  h.SetLiveProxy(PluginHarness::UsersSettings());
  ASSERT_TRUE(h.proxy_.Set("127.0.0.1:7890", ""));  // the run that died while connected
  ASSERT_TRUE(std::filesystem::exists(h.BackupPath()));
  // The restore happens while the plugin is created, with no start or stop from the application.
  h.CreatePlugin();
  EXPECT_EQ(h.LiveProxy(), PluginHarness::UsersSettings());
  EXPECT_FALSE(std::filesystem::exists(h.BackupPath()));
}

TEST_F(VpnPluginSession, AStopDuringAStartWaitsForIt) {
  auto start = h_.InvokeStart("systemProxy", port_, PluginHarness::MixedConfig(port_, "already_exists"));
  ASSERT_TRUE(h_.RunUntil([&] { return h_.sleeper_.entered() >= 1; }));  // the start pauses before its retry
  auto stop = h_.Invoke("stop");
  // Gives the stop a chance to finish too early; without this the check below would prove little.
  h_.loop_.RunPending();
  EXPECT_FALSE(stop->done) << "the stop ran beside the start";
  // Ends the pause. The retry fails again, the start replies, and only then may the stop go ahead.
  h_.sleeper_.Advance(milliseconds(1500));
  ASSERT_TRUE(h_.RunUntil([&] { return start->done && stop->done; }));
  EXPECT_EQ(start->code, "StartFailed");
  // The stop succeeds although the start it waited for failed and left nothing running.
  EXPECT_EQ(stop->kind, Kind::kSuccess);
  EXPECT_EQ(h_.LiveProxy(), PluginHarness::UsersSettings());
}

}  // namespace
}  // namespace vosk::testing
