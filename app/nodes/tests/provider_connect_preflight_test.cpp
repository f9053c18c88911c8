// The connect press through the home controller: the subscription gate against the provider's
// subscription, the probe of the selected node and every road of the preflight (activation wait,
// automatic switching in the country and to the next ones, the dialogs that offer to connect
// anyway), with the probes answered per node by a scripted host.
#include "app/nodes/connect_preflight.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/tests/scripted_probe_channel.h"
#include "app/nodes/tests/server_list_fixture.h"
#include "app/service/data/user_api.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/shell/home/home_controller.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// The fixture builds the user, ping and preflight services by hand and hands two of them to the
// service registry. The home controller is default-constructed and receives only its gate actions
// directly. Tests steer a press through four knobs: the demo user record, `alive`, `vpnIdle` and
// the queued dialog answers. They read the outcome from `probed`, `toggledWith`, `actions`, the
// dialogs and the toasts.
class PreflightTest : public ServerListFixture {
 protected:
  void SetUp() override {
    ServerListFixture::SetUp();
    // Parameters are shown, so the dialogs' texts can be checked.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      // A key with one parameter becomes "T(connect.auto_switch.switched|name=Tokyo 03)", so an
      // expected text pins both the key and the values filled in.
      QString out = "T(" + key;
      for (const auto& [k, v] : params) out += "|" + k + "=" + v;
      return out + ")";
    });
    userApi = std::make_unique<UserApi>(&stack->api());
    userRepository = std::make_unique<UserRepository>(userApi.get());
    users = std::make_unique<UserService>(userRepository.get());
    ServiceRegistry::instance().putExternal<UserService>(users.get());
    ASSERT_TRUE(runTask(users->refresh(true)));

    // Every node is dead unless the test made it answer.
    scripted.pingAnswer = [this](const Json& outbounds) {
      // The reply holds one entry per outbound in the order asked, because the ping service
      // matches entries to nodes by position.
      Json reply = Json::array();
      for (const Json& o : outbounds) {
        // The tag is "ping-" and the node id: "ping-19" without its first five characters gives
        // 19. A change of the prefix length in the ping service would break this parsing.
        const qint64 id = std::stoll(o["tag"].get<std::string>().substr(5));
        const auto it = alive.find(id);
        // The ping service treats `ms` as the sum of two rounds and halves it, rounding up. The
        // wanted latency is therefore doubled here: 70 goes out as 140 and comes back as (140 + 1)
        // / 2 = 70. A dead node answers -1, which stays distinct from a real 0.
        reply.push_back(it == alive.end() ? Json{{"ms", -1}, {"error", "refused"}} : Json{{"ms", it->second * 2}, {"error", ""}});
        probed.push_back(id);
      }
      return reply;
    };
    NodePingService::Dependencies pingDeps;
    pingDeps.servers = controller.get();
    pingDeps.channel = &scripted;
    ping = std::make_unique<NodePingService>(std::move(pingDeps));

    ConnectPreflight::Dependencies deps;
    deps.servers = controller.get();
    deps.ping = ping.get();
    deps.storage = storage.get();
    deps.vpnIdle = [this] { return vpnIdle; };
    deps.toggleVpn = [this]() -> QCoro::Task<void> {
      // The selection is recorded at the moment of the toggle. A test that expects node 19 here
      // thus also proves that the switch happened before the connect; 0 means nothing was
      // selected.
      toggledWith.push_back(selectedId().value_or(0));
      // The outer lambda is a plain function, so the record above is made on the call itself. The
      // coroutine it returns captures nothing and can outlive the lambda.
      return [](int) -> QCoro::Task<void> { co_return; }(0);
    };
    deps.countryFlag = [](const QString& code) { return "[" + code + "]"; };
    deps.clock = &clock;
    preflight = std::make_unique<ConnectPreflight>(std::move(deps));
    ServiceRegistry::instance().putExternal<ConnectPreflightPort>(preflight.get());
    // The three actions are positional: browse plans, depleted quota, renew. Swapping two of them
    // would still compile.
    home.setGateActions({[this] { actions << "plans"; }, [this] { actions << "depleted"; }, [this] { actions << "renew"; }});
    runTask(controller->refresh());
  }
  void TearDown() override {
    // The registry was given raw pointers to objects this fixture owns, so both entries go before
    // the members are destroyed.
    ServiceRegistry::instance().remove<ConnectPreflightPort>();
    ServiceRegistry::instance().remove<UserService>();
    ServerListFixture::TearDown();
  }

  // This is a reference into the server's store. An edit changes only the server's side until
  // `reloadUser` fetches it.
  nlohmann::json& demoUser() { return server.store("accounts")["users"][0]; }
  void reloadUser() { ASSERT_TRUE(runTask(users->refresh(true))); }
  QStringList dialogTitles() const {
    QStringList out;
    for (const auto& c : ui.confirms) out << c.title;
    return out;
  }
  // Presses and lets the press run to its end, answering dialogs as queued.
  void press() {
    TaskProbe<void> p(home.connectPressed());
    ASSERT_TRUE(detail::spinUntil([&] { return p.done(); }, 10000));
    p.get();
    // The busy flag has to be down again after each road a press can take, or the next press would
    // be ignored.
    EXPECT_FALSE(home.preflightBusy());
  }
  // Replaces the provider's list with copies of some of its nodes under other countries. Ids are
  // looked up by position (id 5 at index 4), so a later call in the same test works only for ids
  // that still stand at their place.
  void setOnlyNodes(const std::vector<std::pair<qint64, const char*>>& nodes) {
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& [id, country] : nodes) {
      nlohmann::json n = providerNodes()[size_t(id - 1)];
      n["country"] = country;
      kept.push_back(n);
    }
    providerNodes() = kept;
    runTask(controller->refresh());
  }

  std::unique_ptr<UserApi> userApi;
  std::unique_ptr<UserRepository> userRepository;
  std::unique_ptr<UserService> users;
  ScriptedProbeChannel scripted;
  std::map<qint64, int> alive;  // node id → latency in ms
  std::vector<qint64> probed;
  std::unique_ptr<NodePingService> ping;
  std::unique_ptr<ConnectPreflight> preflight;
  HomeController home;
  bool vpnIdle = true;
  std::vector<qint64> toggledWith;
  QStringList actions;
};

TEST_F(PreflightTest, APressOnARunningConnectionGoesStraightToTheSessionController) {
  // With a connection up, the press is a request to the session controller, so neither the gate's
  // dialog nor a probe may come first.
  vpnIdle = false;
  press();
  EXPECT_EQ(toggledWith.size(), 1u);
  EXPECT_EQ(scripted.pingCalls, 0);
  EXPECT_TRUE(ui.confirms.empty());
}

TEST_F(PreflightTest, TheSubscriptionGateBlocksWithItsDialog) {
  // The record keeps `expired_at` in seconds while the clock counts milliseconds.
  const qint64 now = clock.nowMs() / 1000;
  struct Case {
    const char* name;
    std::function<void()> setUp;
    bool blocked;
    const char* body;
    bool confirm;
    const char* action;
  };
  // The cases build on each other, so their order matters: each one edits the record the previous
  // one left. "Quota left" only lowers `d` to 39, which makes 60 + 39 = 99 of 100. The last case
  // edits nothing and meets the expired record again, this time with the dialog cancelled.
  const Case cases[] = {
      {"no plan", [&] { demoUser()["plan_id"] = nullptr; }, true, "T(connect.blocked.noPlan.body)", true, "plans"},
      {"never expires, no quota", [&] {
         // A plan is set again after the first case removed it. Zero in `expired_at` means no
         // expiry and zero in `transfer_enable` no quota; neither may be read as "already used
         // up".
         demoUser()["plan_id"] = 2;
         demoUser()["expired_at"] = 0;
         demoUser()["transfer_enable"] = 0;
       }, false, nullptr, false, nullptr},
      {"quota used to the byte", [&] {
         // 60 + 40 equals the quota of 100 exactly, and reaching it already blocks.
         demoUser()["u"] = 60;
         demoUser()["d"] = 40;
         demoUser()["transfer_enable"] = 100;
       }, true, "T(connect.blocked.depleted.body)", true, "depleted"},
      {"quota left", [&] { demoUser()["d"] = 39; }, false, nullptr, false, nullptr},
      {"expired, renewable", [&] { demoUser()["expired_at"] = now - 1; }, true, "T(connect.blocked.expired.body)", true,
       "renew"},
      {"expired, cancelled", [] {}, true, "T(connect.blocked.expired.body)", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    reloadUser();
    ui.confirms.clear();
    actions.clear();
    // An answer is queued only where a dialog is expected, so none is left over for a later case.
    if (c.blocked) ui.answerConfirm(c.confirm);
    EXPECT_EQ(runTask(home.subscriptionGate()), c.blocked);
    if (c.blocked) {
      ASSERT_EQ(ui.confirms.size(), 1u);
      EXPECT_EQ(ui.confirms[0].body, c.body);
    } else {
      EXPECT_TRUE(ui.confirms.empty());
    }
    // A confirmed dialog runs exactly one action. A cancelled one still blocks but runs none.
    EXPECT_EQ(actions, c.action ? QStringList{c.action} : QStringList());
  }

  // Expired without a plan record: renewable; a plan that may not be renewed: browse plans.
  for (const auto& [plan, body, action] : {std::tuple{Json(nullptr), "T(connect.blocked.expired.body)", "renew"},
                                           std::tuple{Json{{"renew", 0}}, "T(connect.blocked.expired.bodyNoRenew)", "plans"}}) {
    sim::Fault rewrite;
    // The plan is captured by copy because the rewrite runs later, when the server answers. Going
    // through text turns the test's `Json` into the server's own JSON type.
    rewrite.rewrite = [plan = plan](nlohmann::json& body) { body["data"]["plan"] = nlohmann::json::parse(plan.dump()); };
    server.injectFault(UserApi::kSubscribePath, rewrite);
    reloadUser();
    ui.confirms.clear();
    actions.clear();
    ui.answerConfirm(true);
    EXPECT_TRUE(runTask(home.subscriptionGate()));
    ASSERT_EQ(ui.confirms.size(), 1u);
    EXPECT_EQ(ui.confirms[0].body, body);
    EXPECT_EQ(actions, QStringList{action});
  }

  // A blocked press neither probes nor connects.
  ui.answerConfirm(false);
  // The account is still expired from the cases above, so this press meets the gate and its dialog
  // is declined.
  press();
  EXPECT_TRUE(toggledWith.empty());
  EXPECT_EQ(scripted.pingCalls, 0);
}

TEST_F(PreflightTest, AReachableNodeConnectsAtOnceEvenAtZeroMilliseconds) {
  // A latency of 0 is a valid answer. Code that tested the number for truth instead of presence
  // would take this node for dead and start switching.
  alive[1] = 0;
  press();
  EXPECT_EQ(toggledWith, std::vector<qint64>{1});
  EXPECT_TRUE(ui.confirms.empty());
  // The selected node answered, so its neighbours are not probed.
  EXPECT_EQ(probed, std::vector<qint64>{1});
}

TEST_F(PreflightTest, SwitchesToTheFastestAnsweringNodeOfTheSameCountry) {
  alive[19] = 70;  // JP: 1 (selected, dead), 10 (dead), 19, 28 (dead)
  press();
  EXPECT_EQ(toggledWith, std::vector<qint64>{19});
  EXPECT_TRUE(ui.confirms.empty());
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].text, "T(connect.auto_switch.switched|name=Tokyo 03)");
  // The selection is written to storage asynchronously; the read below is meaningful only after
  // the flush.
  runTask(storage->flushed());
  EXPECT_EQ(storage->readInt(ServerListController::kSelectedKey, -1), 19);
}

TEST_F(PreflightTest, AsksBeforeEachFurtherCountryAndStopsWhenTheUserCancels) {
  // The seed's country (BR) has no other node: JP is probed without a question, SG is asked for.
  setOnlyNodes({{1, "BR"}, {2, "JP"}, {3, "JP"}, {4, "SG"}, {5, "DE"}, {6, "DE"}});
  // Both DE nodes answer, so the lower latency has to decide: 90 beats 300 and node 6 wins,
  // although node 5 comes first in the list.
  alive[5] = 300;
  alive[6] = 90;
  ui.answerConfirm(true);  // SG
  ui.answerConfirm(true);  // DE
  press();
  EXPECT_EQ(dialogTitles(), QStringList({"T(connect.try_next_country.title)", "T(connect.try_next_country.title)"}));
  EXPECT_EQ(ui.confirms[0].body, "T(connect.try_next_country.subtitle|country=[SG] T(country.SG))");
  EXPECT_EQ(toggledWith, std::vector<qint64>{6});

  // Cancelled at the third country: no connect, no further dialog.
  controller->selectNodeById(1);
  // The selection was put back to node 1 just before, since the first pass left node 6 selected
  // and the walk through the countries starts from the selected node's country.
  ui.confirms.clear();
  toggledWith.clear();
  alive.clear();
  ui.answerConfirm(true);   // SG
  ui.answerConfirm(false);  // DE
  press();
  EXPECT_EQ(ui.confirms.size(), 2u);
  EXPECT_TRUE(toggledWith.empty());
}

TEST_F(PreflightTest, NothingReachableOffersToConnectTheSelectedNodeAnyway) {
  setOnlyNodes({{1, "JP"}, {2, "JP"}, {3, "SG"}});
  ui.answerConfirm(true);  // SG
  ui.answerConfirm(true);  // connect anyway
  press();
  EXPECT_EQ(dialogTitles(), QStringList({"T(connect.try_next_country.title)", "T(connect.no_available.title)"}));
  // Connecting anyway uses the node that was selected at the start, not the last one probed.
  EXPECT_EQ(toggledWith, std::vector<qint64>{1});

  ui.answerConfirm(true);
  ui.answerConfirm(false);
  toggledWith.clear();
  press();
  EXPECT_TRUE(toggledWith.empty());

  // Exhausted versus nothing to try.
  ui.answerConfirm(true);
  // Called directly, the switch reports its counts. The seed itself is not counted: nodes 2 and 3
  // make two tried, in the two groups JP and SG.
  AutoSwitchResult r = runTask(home.autoSwitch(controller->nodes()[0]));
  EXPECT_EQ(r.outcome, AutoSwitchOutcome::exhausted);
  EXPECT_EQ(r.tried, 2);
  EXPECT_EQ(r.groupsTried, 2);
  setOnlyNodes({{1, "JP"}});
  // The seed is the only node left, so there is nothing to probe and no question to ask. This
  // outcome is kept apart from having tried nodes in vain.
  r = runTask(home.autoSwitch(controller->nodes()[0]));
  EXPECT_EQ(r.outcome, AutoSwitchOutcome::noCandidates);
  EXPECT_EQ(r.tried, 0);
}

TEST_F(PreflightTest, OnlyLatenciesOfThisPassDecideTheSwitch) {
  setOnlyNodes({{1, "JP"}, {2, "JP"}, {3, "JP"}});
  // If stored latencies counted, node 2 with its 30 ms would win the switch although nothing
  // answered in this pass.
  controller->recordLatency(2, 30);  // an older measurement
  scripted.failPing = true;          // the host cannot probe now
  ui.answerConfirm(false);
  press();
  EXPECT_EQ(dialogTitles(), QStringList({"T(connect.no_available.title)"}));
  EXPECT_TRUE(toggledWith.empty());
  EXPECT_EQ(selectedId(), 1);
  EXPECT_EQ(controller->latencyOf(2), 30);  // a failed call leaves the map alone
}

TEST_F(PreflightTest, WithoutAutomaticSwitchingTheUnreachableDialogDecides) {
  runTask(storage->write(QString::fromLatin1(ConnectPreflight::kAutoSwitchKey), false));
  ui.answerConfirm(false);
  press();
  EXPECT_EQ(dialogTitles(), QStringList({"T(connect.unreachable.title)"}));
  EXPECT_TRUE(toggledWith.empty());
  // With switching off, only the selected node is probed, though its country has others.
  EXPECT_EQ(probed, std::vector<qint64>{1});
  ui.answerConfirm(true);
  press();
  EXPECT_EQ(toggledWith, std::vector<qint64>{1});
}

TEST_F(PreflightTest, WhileAPlanActivatesItWaitsAndProbesOnceMore) {
  controller->setActivatedAt(clock.nowMs());
  clock.advance(60'000);
  // This answers the dialog that comes after the second failed probe; the wait itself asks
  // nothing.
  ui.answerConfirm(true);
  TaskProbe<void> p(home.connectPressed());
  // The task starts running on the call, so the flag is up before control returns to the test.
  EXPECT_TRUE(home.preflightBusy());
  const qint64 due = clock.monotonicMs() + ConnectPreflight::kActivationWaitMs;
  // The clock moves only by hand, so the deadline can be computed before the timer exists.
  // Advancing before the timer is armed would let the wait start from the later time and never
  // end, hence the spin until it is there.
  ASSERT_TRUE(detail::spinUntil([&] { return clock.hasTimerDueAt(due); }, 5000));
  EXPECT_EQ(ui.toasts.back().text, "T(connect.activating)");
  EXPECT_EQ(home.connectPressed().isReady(), true);  // a second press while busy is ignored
  clock.advance(ConnectPreflight::kActivationWaitMs);
  ASSERT_TRUE(detail::spinUntil([&] { return p.done(); }, 5000));
  EXPECT_EQ(dialogTitles(), QStringList({"T(connect.activating.wait.title)"}));
  EXPECT_EQ(probed, (std::vector<qint64>{1, 1}));  // the same node twice, no switching
  EXPECT_EQ(toggledWith, std::vector<qint64>{1});
}

TEST_F(PreflightTest, WithoutASealedNodeTheListIsFetchedOnceMoreAndAFailureIsToasted) {
  controller->reset();
  alive[1] = 20;
  press();
  // One fetch comes from the set-up and one from this press, which finds the list empty after the
  // reset.
  EXPECT_EQ(count(kNodes), 2);
  EXPECT_EQ(toggledWith, std::vector<qint64>{1});

  controller->reset();
  // The press has to fetch again and gets an unreadable reply: the error ends in a toast, and no
  // connect follows.
  server.injectFault(kNodes, sim::Fault::malformedData());
  toggledWith.clear();
  press();
  EXPECT_TRUE(toggledWith.empty());
  ASSERT_FALSE(ui.toasts.empty());
  EXPECT_EQ(ui.toasts.back().type, AppToastType::error);

  // An empty list after the fetch: the "no sealed node" toast.
  providerNodes() = nlohmann::json::array();
  controller->reset();
  press();
  EXPECT_EQ(ui.toasts.back().text, "T(connect.no_sealed_node)");
  EXPECT_TRUE(toggledWith.empty());
}

}  // namespace
