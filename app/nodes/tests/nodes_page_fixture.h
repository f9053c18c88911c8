/*
 * Lets a test drive the page controller with no VPN behind it: the connect, disconnect and tab
 * callbacks append to the shared `calls` list, two of them also set `status`, and the controller
 * reads that back through its own callback. SetUp builds from the bottom up (storage, server list,
 * ping and speed, page) because each layer takes raw pointers to the ones before it. The settings
 * a test may change, such as `pingMs`, `connectOutcome` and `gate.blocked`, are read when a call
 * happens, so they can be altered after SetUp.
 */
#pragma once
// The nodes tab's controller over a real server list, ping and speed services answered by a
// scripted host channel, a scripted subscription gate, the fake clock and the fake UI host.
#include "app/foundation/local_storage.h"
#include "app/foundation/text_lookup.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/node_speed_service.h"
#include "app/nodes/nodes_page_controller.h"
#include "app/nodes/server_list_controller.h"
#include "app/nodes/tests/scripted_probe_channel.h"
#include "app/vpn/vpn_types.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <gtest/gtest.h>

namespace vosk::test {

// The subscription checks of the connect press, answered by the test.
class ScriptedGate : public ConnectPreflightPort {
 public:
  bool blocked = false;
  int calls = 0;
  ConnectGateActions lastActions;
  bool vpnIdle() const override { return true; }
  QCoro::Task<void> toggleVpn() override { co_return; }
  // Answers with `blocked` as it stands at the call, and keeps the moved-in actions so that a test
  // can inspect or invoke them afterwards.
  QCoro::Task<bool> subscriptionGate(ConnectGateActions actions) override {
    ++calls;
    lastActions = std::move(actions);
    co_return blocked;
  }
  QCoro::Task<void> preflight() override { co_return; }
  QCoro::Task<AutoSwitchResult> autoSwitch(ServerNode) override { co_return AutoSwitchResult{}; }
};

inline ServerNode sampleNode(qint64 id, const QString& country, const QString& name, bool sealed = true) {
  ServerNode n;
  n.id = id;
  n.name = name;
  n.country = country;
  if (sealed) n.sealed = Json{{"v", 1}, {"e", "E"}, {"c", "C"}};
  return n;
}

class NodesPageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Echoes the key followed by its parameters, so a key "a.b" with n = 3 reads "a.b n=3" and
    // expectations do not depend on translated wording.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      QString out = key;
      for (const auto& [name, value] : params) out += " " + name + "=" + value;
      return out;
    });
    storage = runTask(LocalStorage::open(dirs.support()));
    ServerListController::Dependencies deps;
    deps.storage = storage.get();
    deps.clock = &clock;
    servers = std::make_unique<ServerListController>(std::move(deps));
    // `nodes()` is virtual and SetUp runs after construction, so a derived fixture's own list is
    // used here.
    servers->setNodesForTest(nodes());
    servers->restoreSelection();
    NodePingService::Dependencies pingDeps;
    pingDeps.servers = servers.get();
    pingDeps.channel = &probes;
    ping = std::make_unique<NodePingService>(std::move(pingDeps));
    speed = std::make_unique<NodeSpeedService>(&probes);
    // The reply must hold one entry per outbound, in the same order; `pingMs` is read per call, so
    // a test can change it between two measurements.
    probes.pingAnswer = [this](const Json& outbounds) {
      Json reply = Json::array();
      for (size_t i = 0; i < outbounds.size(); ++i) reply.push_back(Json{{"ms", pingMs}, {"error", ""}});
      return reply;
    };
    page = makePage();
  }
  void TearDown() override {
    // The page goes first because it points at everything below it; the flush then finishes
    // pending writes while the temporary directory still exists.
    page.reset();
    runTask(storage->flushed());
    TextLookup::install({});
  }

  // JP 1, 2 and 3 (not sealed); US 4 behind a content-delivery provider and its optimized
  // copy -5; DE 6.
  virtual QList<ServerNode> nodes() const {
    ServerNode us = sampleNode(4, "US", "Los Angeles");
    us.cdnProvider = "cloudflare";
    // Tied to node 4 only through `sourceNodeId`, and listed before it in the returned list, so
    // the copy is met before its source.
    ServerNode copy = sampleNode(-5, "US", "US - Optimized");
    copy.sourceNodeId = 4;
    copy.cdnProvider = "cloudflare";
    copy.addressOverride = "104.16.0.7";
    return {sampleNode(1, "JP", "Tokyo 1"), sampleNode(2, "JP", "Tokyo 2"), sampleNode(3, "JP", "Tokyo 3", false),
            copy,                           us,                              sampleNode(6, "DE", "Frankfurt")};
  }

  std::unique_ptr<NodesPageController> makePage() {
    NodesPageController::Dependencies deps;
    deps.servers = servers.get();
    deps.ping = ping.get();
    deps.speed = speed.get();
    deps.storage = storage.get();
    deps.gate = &gate;
    deps.gateActions.openPlansTab = [this] { calls << "plans"; };
    deps.vpnStatus = [this] { return status; };
    deps.disconnect = [this]() -> QCoro::Task<void> {
      // The fake clock's time is part of the entry, so a test can check both the order of the
      // calls and the delay between them.
      calls << "disconnect@" + QString::number(clock.monotonicMs());
      status = VpnStatus::disconnected;
      co_return;
    };
    deps.connectGuarded = [this]() -> QCoro::Task<void> {
      calls << "connect@" + QString::number(clock.monotonicMs());
      status = connectOutcome;
      co_return;
    };
    deps.changeTab = [this](int index) { calls << "tab" + QString::number(index) + "@" + QString::number(clock.monotonicMs()); };
    deps.clock = &clock;
    return std::make_unique<NodesPageController>(std::move(deps));
  }

  // Dereferences without a check, so the id must be in the current list.
  ServerNode node(qint64 id) const { return *page->nodeById(id); }
  QStringList toasts() const { return ui.toastTexts(); }

  // Members are destroyed in reverse order, so the clock and the directories, which others rely
  // on, have to stay ahead of their users.
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<ServerListController> servers;
  ScriptedProbeChannel probes;
  std::unique_ptr<NodePingService> ping;
  std::unique_ptr<NodeSpeedService> speed;
  ScriptedGate gate;
  VpnStatus status = VpnStatus::disconnected;
  VpnStatus connectOutcome = VpnStatus::connected;
  int pingMs = 81;  // two rounds summed: 41 ms
  QStringList calls;
  std::unique_ptr<NodesPageController> page;
};

}  // namespace vosk::test
