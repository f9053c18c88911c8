// The system-extension listener of Apple builds, over a scripted channel: the wire states it
// reads, the approval toast, the status query (also when it fails) and the re-query on resume.
// The desktop bindings never create it.
#include "app/foundation/app_lifecycle.h"
#include "app/foundation/text_lookup.h"
#include "app/vpn/sysex_listener.h"
#include "test_support/fake_ui_host.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

class ScriptedSysexChannel : public SysexChannel {
 public:
  QVariant answer = QStringLiteral("installed");
  bool fail = false;
  int queries = 0;
  bool cancelled = false;
  std::function<void(const QVariant&)> onEvent;
  std::function<void(const QString&)> onError;
  QCoro::Task<QVariant> status() override {
    ++queries;
    if (fail) throw std::runtime_error("MissingPluginException");
    co_return answer;
  }
  void listen(std::function<void(const QVariant&)> event, std::function<void(const QString&)> error) override {
    onEvent = std::move(event);
    onError = std::move(error);
  }
  void cancel() override { cancelled = true; }
};

struct SysexTest : ::testing::Test {
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  ScriptedSysexChannel channel;
  AppLifecycle lifecycle;
  SysexListener listener{&channel, &lifecycle};
};

TEST_F(SysexTest, ReadsEveryWireStateAndKeepsItsStatusOnUnknownOnes) {
  EXPECT_EQ(listener.status(), SysexStatus::needsActivation);
  const struct {
    const char* wire;
    SysexStatus status;
    std::optional<SysexFailureKind> kind;
  } cases[] = {{"activating", SysexStatus::activating, {}},
               {"failed:invalidSignature", SysexStatus::failed, SysexFailureKind::invalidSignature},
               {"failed:forbiddenByPolicy:extra", SysexStatus::failed, SysexFailureKind::forbiddenByPolicy},
               {"failed", SysexStatus::failed, SysexFailureKind::unknown},
               {"failed:somethingElse", SysexStatus::failed, SysexFailureKind::unknown},
               {"needsReboot", SysexStatus::needsReboot, {}},
               {"Installed", SysexStatus::needsReboot, {}},  // wrong case: unknown, nothing changes
               {"", SysexStatus::needsReboot, {}}};
  for (const auto& c : cases) {
    EXPECT_EQ(listener.applyWireState(c.wire), c.status) << c.wire;
    EXPECT_EQ(listener.status(), c.status) << c.wire;
    EXPECT_EQ(listener.failureKind(), c.kind) << c.wire;
  }
  EXPECT_TRUE(ui.toasts.empty());
}

TEST_F(SysexTest, TellsTheApprovalOnceAndAsksAgainOnResume) {
  listener.start();
  ASSERT_TRUE(channel.onEvent);
  channel.onEvent(QStringLiteral("activating"));
  channel.onEvent(QStringLiteral("installed"));
  EXPECT_TRUE(ui.toasts.empty());  // installed after activating: no toast
  channel.onEvent(QStringLiteral("pendingApproval"));

  // Back from the system settings: the status is asked for and the approval told.
  lifecycle.report(AppLifecycleState::resumed);
  ASSERT_TRUE(detail::spinUntil([&] { return listener.status() == SysexStatus::installed; }, 2000));
  EXPECT_EQ(channel.queries, 1);
  ASSERT_EQ(ui.toasts.size(), 1u);
  EXPECT_EQ(ui.toasts[0].type, AppToastType::success);
  EXPECT_EQ(ui.toasts[0].text, "vpn.tun.macos.sysex.approved.toast");
  lifecycle.report(AppLifecycleState::resumed);  // no longer pending: no query
  pumpEvents();
  EXPECT_EQ(channel.queries, 1);

  // A failed query keeps the status; a null event reads as the empty (unknown) state.
  channel.fail = true;
  EXPECT_EQ(runTask(listener.queryStatus()), SysexStatus::installed);
  channel.onEvent(QVariant());
  EXPECT_EQ(listener.status(), SysexStatus::installed);
  EXPECT_EQ(runTask(listener.gate()), SysexGateOutcome::proceed);

  listener.close();
  EXPECT_TRUE(channel.cancelled);
}

}  // namespace
