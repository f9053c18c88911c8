// The bridge against the host's own VpnPlugin in-process, over the real channel layer, with the
// stand-in core: what the application sees of a real connect, failure, time-out, tamper and
// resume.
#include <gtest/gtest.h>

#include "app/vpn/tests/vpn_bridge_fixture.h"
#include "runner/core/tests/plugin_harness.h"

#include <QHostAddress>
#include <QTcpServer>

namespace vosk::test {
namespace {

using vosk::testing::SetEnv;

// The events without traffic and without a status that repeats the last one: while the host
// retries a start, its monitor may catch the core starting again and report "connecting" once
// more, whichever side of the failure that report lands on.
QStringList withoutRepeatedStatus(const QStringList& events) {
  QStringList out;
  QString lastStatus;
  for (const auto& e : withoutTraffic(events)) {
    if (e.startsWith(QLatin1String("status:"))) {
      if (e == lastStatus) continue;
      lastStatus = e;
    }
    out << e;
  }
  return out;
}

// A loopback port that is free now, for the stand-in's mixed inbound.
int freePort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

class PluginBridgeTest : public ::testing::Test {
 protected:
  PluginBridgeTest() {
    VpnBridge::forgetSetup();
    UiHost::setInstance(&ui_);
    host_.setLiveProxy(vosk::testing::PluginHarness::UsersSettings());
    VpnBridge::Dependencies deps;
    deps.messenger = host_.app();
    deps.clock = &clock_;
    bridge_ = std::make_unique<VpnBridge>(std::move(deps));
    recordStreams(*bridge_, &context_, &events_);
    host_.firstMonitorCycle();  // the monitor runs its first cycle on the listen
    pumpEvents();
  }
  ~PluginBridgeTest() override {
    if (host_.coreState() != "idle") {
      TaskProbe<void> stop(bridge_->stop());
      spin([&] { return stop.done(); });
    }
    bridge_.reset();
    UiHost::setInstance(nullptr);
    VpnBridge::forgetSetup();
  }

  static bool spin(const std::function<bool()>& done) { return detail::spinUntil(done, 20'000); }
  // Faults of the stand-in core are chosen through its environment.
  VpnStartRequestPtr request(TunnelMode mode, const std::string& faults = "") {
    SetEnv("VOSK_SIM_FAULT", faults);
    return makeRequest(mode, port_);
  }
  // Lets the host's monitor tick once and delivers what it sent.
  void monitorTick() {
    host_.nextMonitorCycle();
    pumpEvents();
  }
  void connect(TunnelMode mode) {
    TaskProbe<void> attempt(bridge_->start(request(mode)));
    ASSERT_TRUE(spin([&] { return attempt.done(); }));
    ASSERT_EQ(bridge_->state(), VpnStatus::connecting);
    monitorTick();
    ASSERT_TRUE(spin([&] { return bridge_->state() == VpnStatus::connected; }));
  }
  bool has(const QString& event) const { return events_.contains(event); }

  FakeClock clock_;
  FakeClock::Scope clockScope_{clock_};
  FakeUiHost ui_;
  TempAppDirs dirs_;
  PluginHost host_;
  QObject context_;
  std::unique_ptr<VpnBridge> bridge_;
  QStringList events_;
  const int port_ = freePort();
};

TEST_F(PluginBridgeTest, ConnectsFollowsTheMonitorAndStops) {
  connect(TunnelMode::systemProxy);
  EXPECT_EQ(host_.coreState(), "started");
  EXPECT_EQ(host_.liveProxy(), vosk::testing::PluginHarness::OurProxy(port_)) << "the request's mixed port";
  EXPECT_TRUE(std::filesystem::exists(dirs_.support().toStdString())) << "the core was set up there";
  monitorTick();
  EXPECT_EQ(bridge_->state(), VpnStatus::connected);
  EXPECT_TRUE(events_.filter(QStringLiteral("traffic:")).size() >= 2);

  TaskProbe<void> stop(bridge_->stop());
  ASSERT_TRUE(spin([&] { return stop.done(); }));
  EXPECT_EQ(host_.coreState(), "idle");
  EXPECT_EQ(host_.liveProxy(), vosk::testing::PluginHarness::UsersSettings());
  monitorTick();
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnecting) << "held until 600 ms after the stop";
  clock_.advance(600);
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
  // The host reports a state once, when it changes.
  EXPECT_EQ(events_.filter(QStringLiteral("status:")),
            (QStringList{"status:connecting", "status:connected", "status:disconnecting", "status:disconnected"}));
}

TEST_F(PluginBridgeTest, StartFailuresOfTheCoreArriveTyped) {
  struct Case {
    TunnelMode mode;
    const char* fault;
    QString expected;
  };
  const std::vector<Case> cases = {
      {TunnelMode::systemProxy, "fwpm",
       "failure:wfpFilterBlocked:start firewall: FwpmFilterAdd0 failed: Access is denied. (0x80070005):proxy"},
      {TunnelMode::tun, "fwpm",
       "failure:wfpFilterBlocked:start firewall: FwpmFilterAdd0 failed: Access is denied. (0x80070005):tun"},
      {TunnelMode::tun, "already_exists",
       "failure:startFailed:configure tun interface: Cannot create a file when that file already exists.:tun"},
  };
  for (const auto& c : cases) {
    events_.clear();
    TaskProbe<void> attempt(bridge_->start(request(c.mode, c.fault)));
    // "already exists" is retried once by the host after its pause.
    ASSERT_TRUE(spin([&] { return host_.sleeper.entered() > 1 || bridge_->state() == VpnStatus::error; }));
    if (bridge_->state() != VpnStatus::error) host_.sleeper.Advance(std::chrono::milliseconds(1500));
    ASSERT_TRUE(spin([&] { return bridge_->state() == VpnStatus::error; })) << c.fault;
    pumpEvents();
    // The monitor may report the core's error once more after the failure.
    EXPECT_EQ(withoutRepeatedStatus(events_).mid(0, 3), (QStringList{"status:connecting", c.expected, "status:error"}))
        << events_.join(',').toStdString();
    clock_.advance(800);
    EXPECT_TRUE(attempt.done());
    EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
    EXPECT_EQ(host_.liveProxy(), vosk::testing::PluginHarness::UsersSettings()) << "the host put the proxy back";
  }
}

TEST_F(PluginBridgeTest, ASetupFailureOfTheCoreIsAnEngineFailure) {
  TaskProbe<void> attempt(bridge_->start(request(TunnelMode::tun, "setup_fail")));
  ASSERT_TRUE(spin([&] { return bridge_->state() == VpnStatus::error; }));
  pumpEvents();
  const QStringList events = withoutTraffic(events_);
  ASSERT_EQ(events.size(), 3) << events.join(',').toStdString();
  EXPECT_TRUE(events[1].startsWith(QLatin1String("failure:engineUnavailable:"))) << events[1].toStdString();
  clock_.advance(800);
  EXPECT_TRUE(attempt.done());

  connect(TunnelMode::tun);  // the next start sets the core up again
}

TEST_F(PluginBridgeTest, AHangingStartIsEndedByTheWatchdogAndItsLateFailureIgnored) {
  TaskProbe<void> attempt(bridge_->start(request(TunnelMode::tun, "hang_start")));
  ASSERT_TRUE(spin([&] { return host_.coreState() == "starting"; }));
  // The watchdog and its extension are armed from the host's replies, which arrive from another
  // thread: time moves only once each is armed.
  ASSERT_TRUE(spin([&] { return clock_.hasTimerDueAt(clock_.monotonicMs() + 40'000); }));
  // The core's log moved since the watchdog was armed: one extension of 30 s.
  clock_.advance(40'000);
  EXPECT_EQ(bridge_->state(), VpnStatus::connecting);
  ASSERT_TRUE(spin([&] { return clock_.hasTimerDueAt(clock_.monotonicMs() + 30'000); }));
  clock_.advance(30'000);
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
  EXPECT_EQ(ui_.toastTexts(), QStringList{"vpn.connect.timeout"});
  // The host's stop waits for the start it serialises with; once the core gives up, the
  // start's failure reply is dropped and the stop goes through.
  host_.releaseCore();
  ASSERT_TRUE(spin([&] { return attempt.done(); }));
  EXPECT_TRUE(events_.filter(QStringLiteral("failure:")).isEmpty()) << events_.join(',').toStdString();
  monitorTick();
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
  EXPECT_EQ(host_.coreState(), "idle");
}

TEST_F(PluginBridgeTest, TamperNoticesFollowTheSystemProxy) {
  connect(TunnelMode::systemProxy);
  events_.clear();
  platform::PerConnectionProxyOptions other{platform::kProxyTypeDirect | platform::kProxyTypeProxy, u"10.1.1.1:3128",
                                            u"", u""};
  host_.setLiveProxy(other);
  monitorTick();
  EXPECT_TRUE(has("tamper:true")) << events_.join(',').toStdString();
  EXPECT_EQ(ui_.toastTexts(), QStringList{"vpn.compat.tampered.toast"});
  EXPECT_EQ(bridge_->state(), VpnStatus::connected);

  events_.clear();
  TaskProbe<void> restore(bridge_->restoreProxy());
  ASSERT_TRUE(spin([&] { return restore.done(); }));
  pumpEvents();
  EXPECT_EQ(host_.liveProxy(), vosk::testing::PluginHarness::OurProxy(port_));
  EXPECT_TRUE(has("tamper:false"));

  events_.clear();
  TaskProbe<void> clear(bridge_->clearProxy());
  ASSERT_TRUE(spin([&] { return clear.done(); }));
  pumpEvents();
  EXPECT_EQ(host_.liveProxy(), vosk::testing::PluginHarness::UsersSettings());
  EXPECT_EQ(withoutTraffic(events_), QStringList{"tamper:true"});
}

TEST_F(PluginBridgeTest, APowerResumeReconnects) {
  connect(TunnelMode::systemProxy);
  events_.clear();
  host_.windowMessage(0x218, 4);  // suspend
  host_.windowMessage(0x218, 7);  // resume after suspend
  ASSERT_TRUE(spin([&] { return bridge_->isAutoReconnecting(); }));
  EXPECT_EQ(bridge_->state(), VpnStatus::disconnected);
  ASSERT_TRUE(spin([&] { return host_.coreState() == "idle"; }));
  clock_.advance(500);
  ASSERT_TRUE(spin([&] { return host_.coreState() == "started"; }))
      << host_.coreState() << " " << events_.join(',').toStdString();
  ASSERT_TRUE(spin([&] { return bridge_->state() == VpnStatus::connecting; }));
  monitorTick();
  ASSERT_TRUE(spin([&] { return bridge_->state() == VpnStatus::connected; }));
  EXPECT_TRUE(events_.filter(QStringLiteral("failure:")).isEmpty());
  EXPECT_TRUE(ui_.toastTexts().isEmpty());
}

}  // namespace
}  // namespace vosk::test
