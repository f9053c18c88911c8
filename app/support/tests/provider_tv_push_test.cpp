// The TV pairing through the real controller and client against the TV stand-in (in-process,
// loopback): pairing with the verify code and its refusals, the synchronisation by polls and
// sealed events, pushing a node and watching it connect, unpairing, and the stand-in's faults
// (403, "not paired", paired:false, bad keys, plain replies, silence, short, plain, wrong-key,
// replayed and garbage frames). The provider stand-in takes the device report.
#include "app/foundation/app_lifecycle.h"
#include "app/service/tests/loopback_clock.h"
#include "app/service/tests/service_fixture.h"
#include "app/support/tv/tv_protocol.h"
#include "app/support/tv/tv_push_controller.h"
#include "app/support/tv/tv_push_service.h"
#include "app/support/tv/tv_push_view.h"
#include "app/foundation/local_storage.h"
#include "app/nodes/server_list_controller.h"
#include "test_support/temp_app_dirs.h"
#include "app/support/tv/tv_verify_code.h"
#include "sim/provider/routes/tv_routes.h"
#include "sim/tv/tv_simulator.h"

using namespace vosk;
using namespace vosk::test;
using json = nlohmann::ordered_json;
using Fault = sim::TvSimulator::Fault;
using FrameFault = sim::TvSimulator::FrameFault;

namespace {

// With `sealed` false the payload stays unset. Such a node is not pushed, and the TV view does not
// count it.
ServerNode node(qint64 id, const char* name, const char* country, bool sealed = true) {
  ServerNode n;
  n.id = id;
  n.name = QString::fromLatin1(name);
  n.country = QString::fromLatin1(country);
  if (sealed) n.sealed = Json{{"v", 1}, {"c", "cipher-" + std::to_string(id)}, {"e", "k"}};
  return n;
}

class TvPush : public ServiceFixture {
 protected:
  sim::TvSimulator tv;
  AppLifecycle lifecycle;
  QList<ServerNode> nodes;
  QList<TvRelease> releases;
  bool bundleFails = false;
  bool builtIn = true;
  // Declared after the fields its dependencies point to, so it is destroyed before them.
  std::unique_ptr<TvPushController> controller;

  void SetUp() override {
    ServiceFixture::SetUp();
    signIn();
    ASSERT_TRUE(tv.listen());
    // A copy of node 41 under the id -41. A push of it has to name 41 as the sealed node and carry
    // the other address, while the watch and the TV's status go by -41.
    ServerNode copy = node(-41, "Tokyo 01 (fast)", "JP");
    copy.sourceNodeId = 41;
    copy.addressOverride = "104.16.1.1";
    nodes = {node(41, "Tokyo 01", "JP"), copy, node(42, "Osaka 01", "JP"), node(50, "Seoul 01", "KR"),
             node(60, "Plain", "US", false)};
    controller = std::make_unique<TvPushController>(dependencies());
  }
  void TearDown() override {
    // The controller goes first, and whatever it left in the event queue is pumped while the
    // fixture and the API stack still stand, since its dependencies point into both.
    controller.reset();
    pumpEvents();
    ServiceFixture::TearDown();
  }

  TvPushController::Dependencies dependencies() {
    TvPushController::Dependencies deps;
    deps.nodes = [this] { return nodes; };
    // Without a fetched bundle, the built-in one is all a push can fall back on when ensureBundle
    // fails.
    deps.hasFetchedBundle = [] { return false; };
    deps.hasBuiltInBundle = [this] { return builtIn; };
    // A lambda that is a coroutine needs its return type spelled out. The exception is thrown
    // inside the task and reaches the controller when it awaits the result.
    deps.ensureBundle = [this]() -> QCoro::Task<void> {
      if (bundleFails) throw std::runtime_error("bundle fetch failed");
      co_return;
    };
    // Writes its arguments into the text, so the base_config of a push shows which region and
    // stack were asked for.
    deps.baseConfigFor = [](CoreRegion region, CoreStack stack) -> std::optional<QString> {
      return QStringLiteral(R"({"region":"%1","stack":"%2"})")
          .arg(region == CoreRegion::cn ? "cn" : "global", stack == CoreStack::v4 ? "v4" : "other");
    };
    deps.region = [] { return CoreRegion::cn; };
    deps.releases = [this] { return releases; };
    // Captured as a pointer by value, because the lambda lives on in the controller after this
    // function has returned.
    ApiClient* api = &stack->api();
    deps.reportDevice = [api](TvDeviceReport report) { return TvDeviceApi::tvReport(api, std::move(report)); };
    deps.appVersion = QStringLiteral("5.1.9");
    deps.lifecycle = &lifecycle;
    return deps;
  }

  bool spin(const std::function<bool()>& done, int guardMs = 10'000) { return detail::spinUntil(done, guardMs); }
  int requests(const char* path) const { return int(tv.receivedAt(QString::fromLatin1(path)).size()); }

  // Pairs with the stand-in, confirming the verify code.
  void pair() {
    // Returns only when start-up has settled: one socket, and at least two status requests, the
    // one that comes before the code and a later one. Otherwise a start-up poll could use up a
    // fault or shift a count in the test. The pairing toast is cleared, the recorded dialog is
    // not.
    ui.answerConfirm(true);
    runTask(controller->pairManual(tv.address()));
    ASSERT_TRUE(controller->paired());
    ASSERT_TRUE(spin([&] { return tv.socketCount() == 1 && requests(tv::kStatusPath) >= 2; }));
    ui.toasts.clear();
  }
  // Lets the stand-in's event reach the controller.
  void settle() { spin([] { return false; }, 150); }
  // Lets a watch tick's status request come back.
  void tickSettle() { spin([] { return false; }, 40); }
};

TEST_F(TvPush, PairsWithTheVerifyCodeThenSyncsRulesReleasesAndTheProvider) {
  // Each release is one case: stable has an artifact with a checksum and one without, beta has
  // only one without.
  releases = {TvRelease{"stable", "5.3.1", "5.2.1",
                        {{"apk", "https://dl.vosk.example/tv-5.3.1.apk", QStringLiteral("ab12")},
                         {"apk-unchecked", "https://dl.vosk.example/tv.apk", std::nullopt}}},
              TvRelease{"beta", "5.4.0", "5.2.1", {{"apk", "https://dl.vosk.example/beta.apk", std::nullopt}}}};
  ui.answerConfirm(true);
  runTask(controller->pairManual(tv.address()));
  ASSERT_EQ(ui.confirms.size(), 1u);
  // The dialog has to show the code the TV worked out for itself, as comparing the two is what the
  // user confirms.
  EXPECT_EQ(ui.confirms[0].contentProperties.value("code").toString(), tv.verifyCode());
  EXPECT_EQ(ui.confirms[0].confirmLabel, "T(common.confirm)");
  EXPECT_TRUE(controller->paired());
  EXPECT_TRUE(controller->client().encryptedResponses());
  EXPECT_TRUE(tv.paired());
  EXPECT_EQ(ui.toastTexts(), QStringList{"T(tv_push.paired)"});
  // The pairing task ends before the synchronisation does, so the rule files, the release list and
  // the socket are each waited for.
  ASSERT_TRUE(spin([&] { return tv.ruleFiles().size() == 4 && !tv.upgradeInfo().is_null() && tv.socketCount() == 1; }));

  const json pairBody = tv.receivedAt(tv::kPairPath).first().body;
  EXPECT_EQ(pairBody["app_version"], "5.1.9");
  EXPECT_EQ(pairBody["min_tv_version"], "5.2.1");
  std::vector<std::string> names;
  // `json` is ordered_json in this file and keeps the order of insertion, so the comparison below
  // also fixes the order of the rule files.
  for (auto it = tv.ruleFiles().begin(); it != tv.ruleFiles().end(); ++it) names.push_back(it.key());
  EXPECT_EQ(names, (std::vector<std::string>{"geoip-cn.srs", "geosite-geolocation-cn.srs", "geosite-apple.srs", "geosite-tencent.srs"}));
  // Only artifacts with a checksum go to the TV; a release left with none stays home.
  EXPECT_EQ(tv.upgradeInfo(), json::parse(R"([{"channel":"stable","version":"5.3.1","min_version":"5.2.1",
      "artifacts":[{"type":"apk","url":"https://dl.vosk.example/tv-5.3.1.apk","sha256":"ab12"}]}])"));
  // The report goes to the provider, not to the TV, and is not part of the wait above, so it needs
  // its own.
  ASSERT_TRUE(spin([&] { return server.countRequests(QString::fromLatin1(sim::TvRoutes::kReportPath)) == 1; }));
  EXPECT_EQ(server.requestsTo(QString::fromLatin1(sim::TvRoutes::kReportPath)).first().json(),
            nlohmann::json::parse(R"({"tv_id":"tv-7f3a9c21","channel":"direct","tv_version":"5.3.0","tv_model":"Vosk TV Box","tv_os":"Android TV 12"})"));
  // Every sealed request opened on the TV under the pairing key.
  for (const char* path : {tv::kSyncRulesPath, tv::kUpgradeInfoPath}) EXPECT_TRUE(tv.receivedAt(path).first().sealed) << path;
}

TEST_F(TvPush, CancellingTheCodeOrAMalformedAddressSendsNothingFurther) {
  // The one status request comes before the dialog, because the reply brings the key behind the
  // code. Saying no stops before the pair request, and without a toast, as it is the user's own
  // choice.
  ui.answerConfirm(false);
  runTask(controller->pairManual(tv.address()));
  EXPECT_EQ(requests(tv::kStatusPath), 1);
  EXPECT_EQ(requests(tv::kPairPath), 0);
  EXPECT_FALSE(controller->paired());
  EXPECT_TRUE(ui.toasts.empty());

  // Each address breaks one rule: no port, a second colon, a port of 0, one above 65535, one that
  // is no number, a host with forbidden characters, and an empty host.
  for (const char* address : {"127.0.0.1", "127.0.0.1:1:2", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:port",
                              "bad host!:19876", ":19876"}) {
    ui.toasts.clear();
    runTask(controller->pairManual(QString::fromLatin1(address)));
    EXPECT_EQ(ui.toastTexts(), QStringList{"T(tv_push.pair_failed)"}) << address;
  }
  EXPECT_EQ(requests(tv::kStatusPath), 1) << "none of them reached the TV";
  EXPECT_TRUE(TvPushController::parseAddress("[::1]:19876").has_value());
  EXPECT_TRUE(TvPushController::parseAddress("tv.local:19876").has_value());
}

TEST_F(TvPush, RefusedPairingsForgetTheKeyAndSayWhy) {
  struct Case {
    const char* name;
    std::function<void(sim::TvSimulator&)> arrange;
    const char* toast;
    bool unpairSent;
  };
  // Only the TV that names no version is sent an unpair request. It gets the same toast as the old
  // TV, but here the pairing also has to be taken back on the TV. A fault count of -1 keeps the
  // fault in place for further requests.
  const Case cases[] = {
      {"TV older than 5.2.1", [](sim::TvSimulator& t) { t.identity().tvVersion = "5.1.9"; }, "T(tv_push.tv_too_old)", false},
      {"TV names no version", [](sim::TvSimulator& t) { t.identity().sendVersion = false; }, "T(tv_push.tv_too_old)", true},
      {"TV needs a newer app", [](sim::TvSimulator& t) { t.identity().minAppVersion = "6.0"; }, "T(tv_push.app_too_old)", false},
      {"status without a key", [](sim::TvSimulator& t) { t.injectFault(Fault::noPublicKey); }, "T(tv_push.pair_failed)", false},
      {"key that is not base64", [](sim::TvSimulator& t) { t.injectFault(Fault::badPublicKey); }, "T(tv_push.pair_failed)", false},
      {"key of 16 bytes", [](sim::TvSimulator& t) { t.injectFault(Fault::shortPublicKey); }, "T(tv_push.pair_failed)", false},
      {"403", [](sim::TvSimulator& t) { t.injectFault(Fault::forbidden); }, "T(tv_push.pair_failed)", false},
      // One dropped connection is sent again by the network stack; a TV that keeps dropping is not.
      {"connection dropped", [](sim::TvSimulator& t) { t.injectFault(Fault::drop, {}, -1); }, "T(tv_push.pair_failed)", false},
  };
  for (const auto& c : cases) {
    // A new TV for each case keeps altered identities and faults from carrying over. The
    // controller stays the same, so each refusal must leave it ready for the next attempt.
    sim::TvSimulator fresh;
    ASSERT_TRUE(fresh.listen());
    c.arrange(fresh);
    ui.toasts.clear();
    ui.answerConfirm(true);
    runTask(controller->pairManual(fresh.address()));
    EXPECT_FALSE(controller->paired()) << c.name;
    EXPECT_FALSE(controller->client().paired()) << c.name;
    EXPECT_EQ(ui.toastTexts(), QStringList{c.toast}) << c.name;
    EXPECT_EQ(fresh.receivedAt(tv::kUnpairPath).size(), c.unpairSent ? 1 : 0) << c.name;
    if (c.unpairSent) {
      // The request is still sealed, so it has to go out before the client forgets the key. It
      // leaves the TV's VPN alone.
      EXPECT_TRUE(fresh.receivedAt(tv::kUnpairPath).first().sealed) << c.name;
      EXPECT_EQ(fresh.receivedAt(tv::kUnpairPath).first().inner, json({{"disconnect_vpn", false}})) << c.name;
    }
  }
}

TEST_F(TvPush, ASilentTvTimesOutOnTheClock) {
  tv.injectFault(Fault::silent, QString::fromLatin1(tv::kStatusPath));
  ui.answerConfirm(true);
  TaskProbe<void> pairing(controller->pairManual(tv.address()));
  // The request must have reached the TV before the clock moves, or the advance could fall before
  // the wait for the reply has begun.
  ASSERT_TRUE(spin([&] { return requests(tv::kStatusPath) == 1; }));
  EXPECT_TRUE(controller->busy());
  // At 9'000 ms the pairing still waits. The next step brings the total to 10'500 ms, past the
  // limit of 10 s.
  clock.advance(9'000);
  settle();
  EXPECT_FALSE(pairing.done()) << "10 s to receive";
  clock.advance(1'500);
  ASSERT_TRUE(spin([&] { return pairing.done(); }));
  EXPECT_EQ(ui.toastTexts(), QStringList{"T(tv_push.pair_failed)"});
  EXPECT_FALSE(controller->busy());
  EXPECT_TRUE(logged(ServiceLog::Level::error, "TV manual pairing failed"));
}

TEST_F(TvPush, APollAnswerOvertakenByAPushedStatusDoesNotUndoIt) {
  pair();
  const auto state = [&] { return controller->status() ? controller->status()->value("state", std::string()) : std::string(); };
  // pair() has already made status requests, so the new one is recognised by the count rising by
  // one.
  const int before = requests(tv::kStatusPath);
  // The TV fixes its answer when asked and holds it until releaseLate(). The order is then: the
  // poll asks, the pushed event says "connected", the old answer arrives. Taking whatever comes
  // last would set the state back to "stopped".
  tv.injectFault(Fault::late, QString::fromLatin1(tv::kStatusPath));
  TaskProbe<void> poll(controller->pollStatus());
  ASSERT_TRUE(spin([&] { return requests(tv::kStatusPath) == before + 1; }));  // answered "stopped", held back
  tv.setVpnState("connected", 41, "Tokyo 01");
  ASSERT_TRUE(spin([&] { return state() == "connected"; }));
  tv.releaseLate();
  ASSERT_TRUE(spin([&] { return poll.done(); }));
  EXPECT_EQ(state(), "connected");
  EXPECT_TRUE(controller->reachable());
  EXPECT_EQ(controller->statusFailures(), 0) << "the late answer still counts as a good poll";
}

TEST_F(TvPush, PollsThatSayNotPairedEndThePairingOnlyWhenTheyAreToBeTrusted) {
  pair();
  // Two sealed "paired": false are not enough; the third in a row is.
  for (int i = 0; i < 2; ++i) {
    tv.injectFault(Fault::notPairedSealed, QString::fromLatin1(tv::kStatusPath));
    runTask(controller->pollStatus());
  }
  // A good poll ends the run. Without it the next two sealed answers would be the third and fourth
  // in a row and end the pairing.
  runTask(controller->pollStatus());
  EXPECT_FALSE(controller->lostPairing());
  for (int i = 0; i < 2; ++i) {
    tv.injectFault(Fault::notPairedSealed, QString::fromLatin1(tv::kStatusPath));
    runTask(controller->pollStatus());
  }
  // A TV that seals its replies: a plain "not paired" or a 403 is no proof, only a failed poll.
  tv.injectFault(Fault::notPaired, QString::fromLatin1(tv::kStatusPath));
  runTask(controller->pollStatus());
  EXPECT_FALSE(controller->lostPairing());
  // Exactly 1: the two sealed answers just before do not count as failed polls, since the TV did
  // reply. The 403 that follows is the second failure and makes the TV unreachable.
  EXPECT_EQ(controller->statusFailures(), 1);
  EXPECT_TRUE(controller->reachable());
  tv.injectFault(Fault::forbidden, QString::fromLatin1(tv::kStatusPath));
  runTask(controller->pollStatus());
  EXPECT_FALSE(controller->lostPairing());
  EXPECT_FALSE(controller->reachable()) << "two failed polls in a row";
  runTask(controller->pollStatus());
  EXPECT_TRUE(controller->reachable()) << "any good poll brings it back";
  EXPECT_TRUE(ui.toasts.empty());
  // The fault is armed for three requests at once. The good poll before it has ended the earlier
  // run, so all three are needed.
  tv.injectFault(Fault::notPairedSealed, QString::fromLatin1(tv::kStatusPath), 3);
  for (int i = 0; i < 3; ++i) runTask(controller->pollStatus());
  EXPECT_TRUE(controller->lostPairing());
  EXPECT_TRUE(controller->paired()) << "the lost view shows until the user pairs again";
  EXPECT_EQ(ui.toastTexts(), QStringList{"T(tv_push.tv_unpaired)"});
  controller->forgetLostPairing();
  EXPECT_FALSE(controller->paired());
}

TEST_F(TvPush, APlainTvLosesItsPairingOnAPlainNotPaired) {
  // This has to be set before pair(), because the client knows by the end of pairing whether the
  // TV seals its replies.
  tv.identity().sealReplies = false;
  pair();
  EXPECT_FALSE(controller->client().encryptedResponses());
  // One unsealed 403 is enough here. With a TV that seals, the same answer is only a failed poll,
  // and the pairing goes after three sealed answers in a row.
  tv.injectFault(Fault::forbidden, QString::fromLatin1(tv::kStatusPath));
  runTask(controller->pollStatus());
  EXPECT_TRUE(controller->lostPairing());
}

TEST_F(TvPush, APushIsSealedWatchedAndEndedByTheTvsState) {
  pair();
  // A step is a state, the milliseconds after the push on the test clock, and an error text. This
  // TV prepares at once and connects after 2 s.
  tv.setConnectScript({{"preparing", 0, {}}, {"connected", 2'000, {}}});
  runTask(controller->pushNode(-41));
  ASSERT_EQ(requests(tv::kConnectPath), 1);
  const auto sent = tv.receivedAt(tv::kConnectPath).first();
  ASSERT_TRUE(sent.sealed);
  // Only these two members travel openly; `inner` is what the TV opened from them.
  EXPECT_EQ(sent.body.size(), 2u);
  EXPECT_TRUE(sent.body.contains("nonce") && sent.body.contains("data"));
  std::vector<std::string> members;
  for (auto it = sent.inner.begin(); it != sent.inner.end(); ++it) members.push_back(it.key());
  // The members are compared in the order they were sent, which is not alphabetical, so a
  // reordered payload fails here too.
  EXPECT_EQ(members, (std::vector<std::string>{"id", "name", "country", "sealed", "sealed_node_id", "base_config", "address_override"}));
  EXPECT_EQ(sent.inner["sealed_node_id"], 41);
  EXPECT_EQ(sent.inner["address_override"], "104.16.1.1");
  EXPECT_EQ(sent.inner["base_config"], R"({"region":"cn","stack":"v4"})");
  EXPECT_EQ(controller->pendingNodeId(), -41);

  clock.advance(2'000);  // the TV connects and says so on its socket
  ASSERT_TRUE(spin([&] { return !controller->pendingNodeId(); }));
  EXPECT_TRUE(ui.toasts.empty());
  EXPECT_EQ(controller->status()->value("node_id", 0), -41);

  // A node without an override: no such member, its own id as the sealed one.
  runTask(controller->pushNode(42));
  const json inner = tv.receivedAt(tv::kConnectPath).last().inner;
  EXPECT_FALSE(inner.contains("address_override"));
  EXPECT_EQ(inner["sealed_node_id"], 42);
  // Nodes without a payload, or unknown ones, are never pushed.
  runTask(controller->pushNode(60));
  runTask(controller->pushNode(999));
  EXPECT_EQ(requests(tv::kConnectPath), 2);
}

TEST_F(TvPush, TheWatchEndsOnErrorsStopsAndTheMinute) {
  pair();
  struct Case {
    const char* name;
    QList<sim::TvSimulator::Step> script;
    int ticks;
    const char* toast;
  };
  // `ticks` is the latest tick at which the watch may end. With 75 ticks to the 60 s a tick is 800
  // ms, so an error after 1'000 ms shows at the second tick (1'600 ms), one after 500 ms at the
  // first, and the 16th tick falls at 12.8 s.
  const Case cases[] = {
      {"unreachable node", {{"preparing", 0, {}}, {"error", 1'000, "unreachable"}}, 2, "T(tv_push.node_unreachable)"},
      {"clock out of sync", {{"error", 500, "time_drift"}}, 1, "T(tv_push.tv_time_drift)"},
      {"still stopped at the 16th tick", {{"stopped", 0, {}}}, 16, "T(tv_push.connect_failed)"},
      {"no terminal state in 60 s", {{"establishing", 0, {}}}, 75, "T(tv_push.connect_timeout)"},
  };
  for (const auto& c : cases) {
    tv.setConnectScript(c.script);
    ui.toasts.clear();
    runTask(controller->pushNode(41));
    ASSERT_TRUE(controller->pendingNodeId()) << c.name;
    // Tick by tick, letting each status request come back.
    int ticks = 0;
    // The limit of 90 lies above the longest case of 75, so a watch that does not end stops the
    // loop and fails the check below instead of hanging the test.
    while (controller->pendingNodeId() && ticks < 90) {
      clock.advance(TvPushController::kWatchPeriodMs);
      ++ticks;
      // Without this pause the clock would run ahead of the replies, and the tick count would say
      // nothing about when the watch saw a state.
      tickSettle();
    }
    EXPECT_FALSE(controller->pendingNodeId()) << c.name;
    // One tick of slack, as a reply may come in only after the clock has moved on again.
    EXPECT_LE(ticks, c.ticks + 1) << c.name;
    ASSERT_FALSE(ui.toasts.empty()) << c.name;
    EXPECT_EQ(ui.toasts.back().text, c.toast) << c.name;
  }
  // A stopped TV that connects within 12 s ends the watch quietly.
  tv.setConnectScript({{"stopped", 0, {}}, {"connected", 12'000, {}}});
  ui.toasts.clear();
  runTask(controller->pushNode(50));
  for (int i = 0; i < 20 && controller->pendingNodeId(); ++i) {
    clock.advance(TvPushController::kWatchPeriodMs);
    tickSettle();
  }
  EXPECT_FALSE(controller->pendingNodeId());
  EXPECT_TRUE(ui.toasts.empty());
}

TEST_F(TvPush, ReplyRefusalsOfAPushAreTrustedOnlyWhenSealed) {
  pair();
  // Plain "not paired" from a TV that seals: a failed push, the pairing stays.
  tv.injectFault(Fault::notPaired, QString::fromLatin1(tv::kConnectPath));
  runTask(controller->pushNode(41));
  EXPECT_EQ(ui.toastTexts(), QStringList{"T(tv_push.push_failed)"});
  EXPECT_FALSE(controller->lostPairing());
  EXPECT_FALSE(controller->pendingNodeId());
  tv.injectFault(Fault::pushRefused, QString::fromLatin1(tv::kConnectPath));
  runTask(controller->pushNode(41));
  EXPECT_FALSE(controller->lostPairing());
  // The same refusal sealed: the TV no longer knows this pairing.
  tv.injectFault(Fault::notPairedSealed, QString::fromLatin1(tv::kConnectPath));
  runTask(controller->pushNode(41));
  EXPECT_TRUE(controller->lostPairing());
  EXPECT_EQ(ui.toastTexts().last(), "T(tv_push.tv_unpaired)");
}

TEST_F(TvPush, APushWithoutAnyBaseConfigurationFails) {
  pair();
  // The refresh of the bundle now throws. As a built-in one exists, the push goes out with it and
  // the failure leaves only a warning in the log.
  bundleFails = true;
  runTask(controller->pushNode(41));
  EXPECT_EQ(requests(tv::kConnectPath), 1) << "the built-in bundle serves";
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "core-config refresh failed, pushing bundled config: "));
  // With the built-in bundle gone as well there is nothing to send: the connect count stays at 1,
  // and the failure is now shown to the user.
  builtIn = false;
  ui.toasts.clear();
  runTask(controller->pushNode(42));
  EXPECT_EQ(requests(tv::kConnectPath), 1);
  EXPECT_EQ(ui.toastTexts(), QStringList{"T(tv_push.push_failed)"});
  EXPECT_TRUE(logged(ServiceLog::Level::error, "TV connect request failed"));
}

TEST_F(TvPush, OnlySealedFramesUnderThePairingKeyBecomeEvents) {
  pair();
  struct Case {
    const char* name;
    FrameFault fault;
    const char* warning;
  };
  const Case cases[] = {
      {"plain", FrameFault::plainFrame, "TV WS: dropped unauthenticated frame"},
      {"another key", FrameFault::wrongKeyFrame, "TV WS: dropped undecryptable frame: "},
      {"too short", FrameFault::shortFrame, "TV WS: dropped undecryptable frame: Less than minimum length (12 + 16)"},
      {"no JSON", FrameFault::garbageFrame, "TV WS: dropped undecryptable frame: "},
      {"replayed", FrameFault::replayFrame, "TV WS: dropped undecryptable frame: Replayed nonce"},
  };
  // Sent and settled first, so that the client has already taken this frame's nonce when the
  // replay repeats it.
  tv.sendEvent({{"event", "status"}, {"state", "stopped"}});  // a frame to replay
  settle();
  for (const auto& c : cases) {
    // Cleared in each round, since the same warning from an earlier case would satisfy the check
    // below.
    logs.clear();
    tv.injectFrameFault(c.fault);
    // "unpaired" is the event with a visible effect: if a faulty frame carrying it were accepted,
    // the pairing would be lost.
    tv.sendEvent({{"event", "unpaired"}});
    settle();
    EXPECT_FALSE(controller->lostPairing()) << c.name;
    EXPECT_TRUE(logged(ServiceLog::Level::warn, QString::fromLatin1(c.warning))) << c.name;
  }
  tv.injectFrameFault(FrameFault::binaryFrame);
  tv.sendEvent({{"event", "unpaired"}});
  settle();
  EXPECT_FALSE(controller->lostPairing()) << "binary frames are dropped silently";

  // Only the entry with a whole number as key and a number as value is kept, and its fraction is
  // cut off: 85.7 becomes 85. The key "x" and the null are left out without spoiling the rest.
  tv.sendEvent({{"event", "ping_results"}, {"pings", {{"12", 85.7}, {"x", 3}, {"14", nullptr}}}});
  settle();
  EXPECT_EQ(controller->tvPings(), (QMap<qint64, qint64>{{12, 85}}));
  tv.sendEvent({{"event", "ping_results"}});
  settle();
  EXPECT_EQ(controller->tvPings().size(), 1) << "without pings the map stays";
  // An empty object is an answer and clears the map, unlike the event before it, where the member
  // was missing.
  tv.sendEvent({{"event", "ping_results"}, {"pings", json::object()}});
  settle();
  EXPECT_TRUE(controller->tvPings().isEmpty());

  // The counterpart to the dropped frames: when the TV itself ends the pairing, the loss is taken
  // at once, without the run of three that polls need.
  tv.dropPairing();
  settle();
  EXPECT_TRUE(controller->lostPairing());
  EXPECT_EQ(ui.toastTexts().last(), "T(tv_push.tv_unpaired)");
}

TEST_F(TvPush, AClosedSocketReconnectsUntilTheTvIsGone) {
  pair();
  tv.closeSockets();
  ASSERT_TRUE(spin([&] { return !controller->listening(); }));
  // The attempt is counted when the socket closes, before the delay has passed; the new connection
  // is made only once the clock reaches it.
  EXPECT_EQ(controller->socketAttempts(), 1);
  clock.advance(TvPushController::kReconnectDelayMs);
  ASSERT_TRUE(spin([&] { return tv.socketCount() == 1; }));
  // An event says the TV is alive: the attempts start over.
  settle();
  EXPECT_EQ(controller->socketAttempts(), 0);

  // The TV goes away: polls fail, the socket cannot connect; unreachable, no more retries.
  tv.stopListening();
  // Each round lets one reconnect delay pass. The loop ends as soon as the TV counts as
  // unreachable, and the 8 rounds only keep it from running on.
  for (int i = 0; i < 8 && controller->reachable(); ++i) {
    clock.advance(TvPushController::kReconnectDelayMs);
    settle();
  }
  EXPECT_FALSE(controller->reachable());
  // The last status is dropped along with the connection, so no view can go on showing the state
  // of a TV that is gone.
  EXPECT_FALSE(controller->status().has_value());
  // Unpairing an unreachable TV still forgets the pairing here.
  runTask(controller->unpair(false));
  EXPECT_FALSE(controller->paired());
  EXPECT_FALSE(controller->client().paired());
  // Unpairing also resets this flag, so the next TV does not start out as unreachable.
  EXPECT_TRUE(controller->reachable());
}

TEST_F(TvPush, ALargeEventArrivesWhole) {
  pair();
  // Latencies to many nodes: a sealed frame well past 64 KiB (a 64-bit length on the wire,
  // possibly in fragments), read by the application's own socket from the stand-in's.
  json pings = json::object();
  // The fractions lengthen the text and are cut off on arrival: 299 gives 299.12…, read as 299,
  // and 20'000 % 300 leaves 200.
  for (int id = 1; id <= 20'000; ++id) pings[std::to_string(id)] = id % 300 + 0.123456789;
  tv.sendEvent({{"event", "ping_results"}, {"pings", pings}});
  ASSERT_TRUE(spin([&] { return controller->tvPings().size() == 20'000; }));
  EXPECT_EQ(controller->tvPings().value(299), 299);
  EXPECT_EQ(controller->tvPings().value(20'000), 200);
  // The connection is still up, so the large frame did not lead to a close and a new attempt.
  EXPECT_TRUE(controller->listening());
  EXPECT_EQ(tv.socketCount(), 1);
}

TEST_F(TvPush, UnpairingCanStopTheTvsVpn) {
  pair();
  // The VPN is running first, so that "stopped" at the end is a change made by the unpair request.
  tv.setVpnState("connected", 41, "Tokyo 01");
  runTask(controller->unpair(true));
  ASSERT_EQ(requests(tv::kUnpairPath), 1);
  EXPECT_EQ(tv.receivedAt(tv::kUnpairPath).first().inner, json({{"disconnect_vpn", true}}));
  EXPECT_FALSE(tv.paired());
  EXPECT_EQ(tv.status()["state"], "stopped");
  EXPECT_FALSE(controller->paired());
}

TEST(TvProtocol, VerifyCodesAndVersions) {
  for (int i = 0; i < 20; ++i) {
    const QString code = TvVerifyCode::of(crypto::randomBytes(32));
    // Four characters, a dash and four more. The alphabet has 32 characters: the ten digits and
    // the letters without I, L, O and U.
    ASSERT_EQ(code.size(), 9);
    EXPECT_EQ(code[4], QLatin1Char('-'));
    for (const QChar ch : code.left(4) + code.mid(5)) EXPECT_TRUE(QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ").contains(ch)) << code.toStdString();
  }
  struct Case {
    const char* version;
    bool below;
  };
  for (const Case c : {Case{"5.2.1", false}, Case{"5.2.1.0", false}, Case{"5.2", true}, Case{"5.10.0", false},
                       Case{"5.x.1", true}, Case{"", true}, Case{"6", false}, Case{"5.2.0.9", true}})
    EXPECT_EQ(TvVersion::isBelowMin(QString::fromLatin1(c.version)), c.below) << c.version;
}

TEST(TvProtocol, RepliesAreOpenedOnlyWhenSealedUnderTheKey) {
  TvPushClient client;
  // No pairing key: any reply is taken as it came.
  const Json sealedShape{{"n", "AAAA"}, {"d", "BBBB"}};
  EXPECT_EQ(client.readResponse(sealedShape), sealedShape);
  EXPECT_EQ(client.readResponse(Json::array()), Json::object());
  EXPECT_EQ(client.readResponse(std::nullopt), Json::object());
  EXPECT_EQ(client.readResponse(Json{{"n", 5}, {"d", "x"}}), (Json{{"n", 5}, {"d", "x"}}));
  try {
    // 12 and 15 bytes make 27, one short of the minimum of 28. The client has no key either, so
    // the message also shows that the length is checked first.
    client.open(QString::fromLatin1(crypto::base64Encode(QByteArray(12, 'n'))), QString::fromLatin1(crypto::base64Encode(QByteArray(15, 'd'))));
    ADD_FAILURE() << "27 bytes opened";
  } catch (const TvProtocolError& e) {
    EXPECT_EQ(e.message(), "Less than minimum length (12 + 16)");
  }
  // Without a key seal() throws, so no text can go out unsealed by mistake.
  EXPECT_THROW(client.seal("x"), TvProtocolError);
}

}  // namespace

namespace {

// Adds the storage in which the pairing form keeps its fields. The controller has no pointer to
// it, so the storage may go first in TearDown, once its writes are flushed.
class TvScreens : public TvPush {
 protected:
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  void SetUp() override {
    TvPush::SetUp();
    storage = runTask(LocalStorage::open(dirs.support()));
  }
  void TearDown() override {
    runTask(storage->flushed());
    storage.reset();
    TvPush::TearDown();
  }
};

TEST_F(TvScreens, TheFormPairsWithWhatWasTypedAndKeepsIt) {
  QStringList asked;
  struct Case {
    const char* ip;
    const char* port;
    const char* address;  // nothing: no pairing
    const char* storedPort;
  };
  // The address is trimmed, and an empty port becomes 19876, which is also what gets stored. " 080
  // " is dialled as 80 but kept as "080", the way it was typed.
  const Case cases[] = {
      {"  192.168.1.40 ", "", "192.168.1.40:19876", "19876"},
      {"192.168.1.40", " 080 ", "192.168.1.40:80", "080"},
      {"192.168.1.40", "0", nullptr, nullptr},
      {"192.168.1.40", "70000", nullptr, nullptr},
      {"192.168.1.40", "port", nullptr, nullptr},
      {"   ", "19876", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Removed in each round, so that a port found by the reopened form can only have been stored
    // in this one.
    runTask(storage->remove(QString::fromLatin1(TvPairForm::kPortKey)));
    TvPairForm form(controller.get(), storage.get());
    // Takes the place of the controller's pairing and records the address, so the test sees what
    // the form asks for without any network.
    form.setPairForTest([&](QString address) -> QCoro::Task<void> {
      asked << address;
      co_return;
    });
    form.setIp(QString::fromLatin1(c.ip));
    form.setPort(QString::fromLatin1(c.port));
    asked.clear();
    runTask(form.submitTask());
    EXPECT_EQ(asked, c.address ? QStringList{c.address} : QStringList{}) << c.ip << ":" << c.port;
    EXPECT_FALSE(form.submitting());
    if (c.storedPort) {
      // A second form on the same storage stands for the next visit to the screen: its fields can
      // only come from what the first one stored.
      TvPairForm reopened(controller.get(), storage.get());
      EXPECT_EQ(reopened.ip(), "192.168.1.40");
      EXPECT_EQ(reopened.port(), c.storedPort);
    }
  }
  EXPECT_TRUE(ui.toasts.empty()) << "the form itself says nothing";
}

TEST_F(TvScreens, RegionsAndNodesShowWhatTheTvCanRun) {
  // Added before the list is handed over, because the controller reads the nodes through its
  // dependency and the view through `servers`; both have to see the same ones.
  for (int i = 0; i < 2; ++i) nodes << node(70 + i, "Seoul plain", "KR", false);
  nodes << node(80, "Plain only", "FR", false);
  ServerListController servers({});
  servers.setNodesForTest(nodes);
  pair();
  TvPushView view(controller.get(), &servers);
  QStringList codes;
  for (const QVariant& r : view.regions()) codes << r.toMap().value("code").toString();
  EXPECT_EQ(codes, (QStringList{"JP", "KR"})) << "a region without a node the TV can run has no tile";
  // The three are 41, 42 and the copy -41, which counts as a node of its own.
  EXPECT_EQ(view.regions()[0].toMap().value("count").toInt(), 3);
  EXPECT_EQ(view.regions()[1].toMap().value("count").toInt(), 1) << "3 nodes in Korea, 1 with a payload";

  tv.setVpnState("connected", 42, "Osaka 01");
  ASSERT_TRUE(spin([&] { return view.tvConnected(); }));
  EXPECT_EQ(view.vpnLine(), "Osaka 01");
  EXPECT_TRUE(view.regions()[0].toMap().value("current").toBool());
  view.selectRegion("JP");
  // The two code points are the regional indicators J and P, which together are drawn as a flag.
  EXPECT_EQ(view.regionTitle(), QString::fromUtf8("\U0001F1EF\U0001F1F5 ") + "T(country.JP)");
  tv.setConnectScript({});  // the TV took the node and still runs the last one
  runTask(controller->pushNode(41));
  ASSERT_EQ(view.nodes().size(), 3);
  // Until the TV reports the new node, two rows are marked: 41 as pending and 42 still as current.
  EXPECT_TRUE(view.nodes()[0].toMap().value("pending").toBool());
  QVariantMap osaka;
  for (const QVariant& n : view.nodes())
    if (n.toMap().value("id").toLongLong() == 42) osaka = n.toMap();
  EXPECT_TRUE(osaka.value("current").toBool());

  struct Width {
    double px;
    int columns;
  };
  // The widths stand on both sides of the limits: 400 is the first with three columns and 600 the
  // first with four.
  for (const Width w : {Width{399, 2}, Width{400, 3}, Width{599, 3}, Width{600, 4}}) EXPECT_EQ(TvPushView::columnsFor(w.px), w.columns);
}

TEST_F(TvScreens, DisconnectAsksOnlyWhileTheTvsVpnRuns) {
  pair();
  TvPushView view(controller.get(), nullptr);
  tv.setVpnState("connected", 41, "Tokyo 01");
  ASSERT_TRUE(spin([&] { return view.tvConnected(); }));
  // The answer to the sheet decides: an empty value leaves everything as it is, "keep" unpairs
  // with disconnect_vpn false.
  ui.answerSheet(QVariant());  // dismissed: nothing happens
  runTask(view.confirmUnpairTask());
  EXPECT_TRUE(controller->paired());
  EXPECT_EQ(requests(tv::kUnpairPath), 0);
  ui.answerSheet(QStringLiteral("keep"));
  runTask(view.confirmUnpairTask());
  EXPECT_FALSE(controller->paired());
  EXPECT_EQ(tv.receivedAt(tv::kUnpairPath).first().inner, json({{"disconnect_vpn", false}}));
  EXPECT_EQ(ui.sheets.size(), 2u);
  EXPECT_TRUE(ui.sheets[0].options.dialog);

  pair();
  tv.setVpnState("stopped");
  ASSERT_TRUE(spin([&] { return !view.tvConnected(); }));
  // No answer is set for this call. The sheet count staying at 2 shows that none was asked for.
  runTask(view.confirmUnpairTask());
  EXPECT_EQ(ui.sheets.size(), 2u) << "an idle TV is unpaired without asking";
  EXPECT_FALSE(controller->paired());
}

}  // namespace
