#pragma once
// The session controller with its real reactions (connect flow, failure answers, reconnection)
// over the scriptable fake host, a plain node list, a core-config fetch the test answers, a
// network-stack prober whose network the test sets, and a recording command runner.
#include <deque>
#include <memory>

#include "app/foundation/async_result.h"
#include "app/foundation/local_storage.h"
#include "app/service/models/subscription.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/vpn/command_runner.h"
#include "app/vpn/core_config_api.h"
#include "app/vpn/core_config_service.h"
#include "app/vpn/tests/vpn_bridge_fixture.h"
#include "app/vpn/tests/vpn_test_reporters.h"
#include "app/vpn/vpn_node_source.h"
#include "app/vpn/vpn_reactions.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"

namespace vosk::test {

ServerNode makeNode(qint64 id, const QString& country = QStringLiteral("JP"), bool sealed = true);

class ListNodeSource : public VpnNodeSource {
 public:
  std::optional<ServerNode> selectedNode() const override;
  QList<ServerNode> nodes() const override { return list; }
  void select(const ServerNode& node) override;
  QCoro::Task<void> refresh() override;
  void reinjectOptimized() override {
    ++reinjects;
    if (afterReinject) list = *afterReinject;
  }

  QList<ServerNode> list;
  std::optional<qint64> selected;
  QList<qint64> selects;
  std::optional<QList<ServerNode>> afterReinject;  // the list the optimizer's merge leaves
  int refreshes = 0;
  int reinjects = 0;
};

// The service's bundle fetch, answered (or failed) when the test opens the gate.
class GatedCoreConfigApi : public CoreConfigApi {
 public:
  GatedCoreConfigApi() : CoreConfigApi(nullptr) {}
  QCoro::Task<nlohmann::ordered_json> fetch(QString platform, qint64 build) override;
  void open() { gate.set(); }
  void close() { gate = AsyncResult<void>(); }

  AsyncResult<void> gate;
  bool fail = true;
  int calls = 0;
};

// A service that has no bundle to give: every fetch fails, the built-in bases carry the connect.
class NoBundleApi : public CoreConfigApi {
 public:
  NoBundleApi() : CoreConfigApi(nullptr) {}
  QCoro::Task<nlohmann::ordered_json> fetch(QString, qint64) override;
};

// Probes answer with the stack the test set, at once.
class ScriptedProber : public NetworkStackProber {
 public:
  NetworkStack next = NetworkStack::v4Only;
  int probes = 0;

 protected:
  QCoro::Task<NetworkStack> runRounds() override;
};

// A started controller with its real reactions over `messenger`, as the binding makes it (no
// user service, prober or firewall probe); the caller picks the tunnel mode.
std::unique_ptr<VpnSessionController> makeReactingController(BinaryMessenger* messenger, LocalStorage& storage,
                                                            VpnSettings& settings, CoreConfigService& coreConfig,
                                                            VpnNodeSource& nodes, Clock& clock);

class ReactionFixture : public ::testing::Test, protected FakeHostScene {
 protected:
  ReactionFixture();
  ~ReactionFixture() override;

  VpnSessionController& make();
  // connectGuarded up to the host's "start" call (set-up answered).
  std::unique_ptr<TaskProbe<void>> startAttempt();
  // A connect through the guarded entry up to the host's connected report.
  void connectFully();
  // The host fails the pending start; the failure answer runs inside.
  void failStart(const std::string& message, const std::string& code = "StartFailed");
  static bool waitFor(const std::function<bool()>& done) { return detail::spinUntil(done, 10'000); }
  QStringList toasts() const { return ui_.toastTexts(); }

  std::unique_ptr<LocalStorage> storage_;
  std::unique_ptr<VpnSettings> settings_;
  GatedCoreConfigApi api_;
  std::unique_ptr<CoreConfigService> coreConfig_;
  ListNodeSource nodes_;
  ScriptedProber prober_;
  RecordingReporter reporter_;
  RecordingDiagnostics diagnostics_;
  RecordingCommandRunner commands_;
  std::deque<bool> tcpAnswers_;  // firewall probe answers, true when empty
  int tcpProbes_ = 0;
  std::unique_ptr<VpnSessionController> controller_;
  std::shared_ptr<VpnReactions> reactions_;
  // The user service's subscription record; its refresh loads `refreshed` (none: the refresh
  // failed and the record stays).
  std::shared_ptr<const Subscription> subscription_;
  std::optional<Subscription> refreshed_;
  int subscriptionRefreshes_ = 0;
};

}  // namespace vosk::test
