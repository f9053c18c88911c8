/*
 * Replaces the VPN, the server list, the diagnostics transport and the core configuration with
 * in-memory fakes that a test sets up and inspects through public fields. The asynchronous calls
 * are recorded before their work starts, so one that later fails still shows up. Only a fetch with
 * a delay suspends, and it waits on the current Clock, so a test with a fake clock must advance
 * it.
 */
#pragma once
// Test doubles for the subsystems the background services reach through ports.
#include "app/foundation/clock.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/session_ports.h"
#include "app/service/data/background_ports.h"

#include <QStringList>
#include <vector>

namespace vosk::test {

struct FakeVpn : VpnDisconnectPort, VpnSwitchPort {
  bool active = false;
  QStringList calls;
  // Recorded even when nothing was active, so an entry doesn't prove that a connection was ended.
  QCoro::Task<void> disconnectIfActive() override {
    calls << "disconnectIfActive";
    active = false;
    co_return;
  }
  bool isConnectedOrConnecting() const override { return active; }
  QCoro::Task<void> disconnect() override {
    calls << "disconnect";
    active = false;
    co_return;
  }
  QCoro::Task<void> connectGuarded() override {
    calls << "connect";
    active = true;
    co_return;
  }
};

struct FakeServers : ServerListPort {
  std::vector<qint64> nodeIds{1, 2, 3};
  std::optional<qint64> selected;
  std::optional<QString> rememberedVersion;
  int fetches = 0;
  qint64 fetchDelayMs = 0;
  bool failFetch = false;
  QStringList calls;

  QCoro::Task<void> fetch() {
    ++fetches;
    if (fetchDelayMs > 0) co_await Clock::instance().sleep(fetchDelayMs);
    if (failFetch) throw std::runtime_error("node fetch failed: no network");
  }
  // An unknown id is recorded too, but leaves the earlier selection alone: with nodes 1, 2, 3,
  // asking for 4 returns false.
  bool selectNodeById(qint64 id) override {
    calls << QStringLiteral("select %1").arg(id);
    for (qint64 n : nodeIds)
      if (n == id) {
        selected = id;
        return true;
      }
    return false;
  }
  QCoro::Task<void> refresh() override {
    calls << "refresh";
    co_await fetch();
  }
  QCoro::Task<void> startFetch() override {
    calls << "startFetch";
    co_await fetch();
  }
  QCoro::Task<bool> refreshIfNodesChanged(std::optional<QString> version) override {
    calls << "refreshIfNodesChanged";
    const bool changed = version && !version->isEmpty() && version != rememberedVersion;
    // An empty node list forces a fetch whatever the version. Otherwise, with "v1" remembered,
    // "v1" or no version returns false and "v2" fetches.
    if (!changed && !nodeIds.empty()) co_return false;
    co_await fetch();
    // Stored only after the fetch, so a failed one keeps the old version and the next call tries
    // again.
    rememberedVersion = version;
    co_return true;
  }
  QCoro::Task<void> syncNodesVersion(std::optional<QString> version) override {
    calls << "syncNodesVersion";
    co_await fetch();
    rememberedVersion = version;
  }
  bool hasNodes() const override { return !nodeIds.empty(); }
};

// The diagnostics' transport: records what it was asked to post.
struct FakeDebugLogApi : DebugLogApi {
  QStringList paths;
  QCoro::Task<nlohmann::json> post(const QString& path, nlohmann::ordered_json) override {
    paths << path;
    co_return nlohmann::json{{"data", {{"ok", true}}}};
  }
};

struct FakeCoreConfig : CoreConfigPort {
  int coreLoads = 0;
  bool failCore = false;
  QCoro::Task<void> ensureBundle() override {
    ++coreLoads;
    if (failCore) throw std::runtime_error("core config unavailable");
    co_return;
  }
};

}  // namespace vosk::test
