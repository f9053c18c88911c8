#pragma once
// A bridge over the scriptable fake host, on a fake clock, with every stream recorded in the
// order a listener sees it.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "app/vpn/vpn_bridge.h"
#include "app/vpn/vpn_start_request.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vosk::test {

// "status:connected", "failure:startFailed:<message>:proxy", "tamper:true", "traffic:10/2".
// Without the traffic samples, which arrive with every monitor cycle.
QStringList withoutTraffic(const QStringList& events);
void recordStreams(VpnBridge& bridge, QObject* context, QStringList* into);

// A request for node 42 on a small base configuration (a direct outbound only).
VpnStartRequestPtr makeRequest(TunnelMode mode = TunnelMode::tun, int mixedPort = 2080,
                               const QString& baseConfigJson = QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})"));

// Where every fake-host test runs: its clock, UI host, folders and the fake host.
struct FakeHostScene {
  FakeClock clock_;
  FakeClock::Scope clockScope_{clock_};
  FakeUiHost ui_;
  TempAppDirs dirs_;
  QtChannels channels_;
  FakeVpnHost host_{channels_.host()};
};

class FakeHostBridgeTest : public ::testing::Test, protected FakeHostScene {
 protected:
  FakeHostBridgeTest();
  ~FakeHostBridgeTest() override;

  // Starts an attempt and answers the set-up, so that the host's "start" call is pending.
  std::unique_ptr<TaskProbe<void>> startUntilStartCall(TunnelMode mode = TunnelMode::tun);
  // Starts and brings the bridge to connected.
  void connect(TunnelMode mode = TunnelMode::tun);
  QStringList statuses() const;  // the status stream only
  QStringList toastTexts() const { return ui_.toastTexts(); }

  QObject context_;
  std::unique_ptr<VpnBridge> bridge_;
  QStringList events_;
};

}  // namespace vosk::test
