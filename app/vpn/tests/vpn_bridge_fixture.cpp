/*
 * Puts a bridge on the fake host and writes its signals as strings into one list, which keeps the
 * order across different streams comparable. Set-up state and UI host are reset before the bridge
 * is built and again after it is gone. An attempt can be held at the unanswered start call or
 * carried on to connected, where the list is emptied so that a test sees what follows.
 */
#include "app/vpn/tests/vpn_bridge_fixture.h"

#include "app/foundation/ui_host.h"

namespace vosk::test {

QStringList withoutTraffic(const QStringList& events) {
  QStringList out;
  for (const auto& e : events)
    if (!e.startsWith(QLatin1String("traffic:"))) out << e;
  return out;
}

// The connections end with `context`, and the lambdas keep the bare pointer, so `into` must stay
// valid for as long as the bridge can emit.
void recordStreams(VpnBridge& bridge, QObject* context, QStringList* into) {
  QObject::connect(&bridge, &VpnBridge::statusStream, context,
                   [into](VpnStatus s) { into->push_back(QStringLiteral("status:") + enumValueName(s)); });
  QObject::connect(&bridge, &VpnBridge::failureStream, context, [into](const TunFailure& f) {
    into->push_back(QStringLiteral("failure:%1:%2:%3")
                        .arg(enumValueName(f.kind), f.message.value_or(QStringLiteral("-")),
                             f.wasSystemProxy ? QStringLiteral("proxy") : QStringLiteral("tun")));
  });
  QObject::connect(&bridge, &VpnBridge::tamperStream, context,
                   [into](bool t) { into->push_back(t ? QStringLiteral("tamper:true") : QStringLiteral("tamper:false")); });
  QObject::connect(&bridge, &VpnBridge::trafficStream, context, [into](TrafficStats t) {
    into->push_back(QStringLiteral("traffic:%1/%2").arg(t.down).arg(t.downSpeed));
  });
}

VpnStartRequestPtr makeRequest(TunnelMode mode, int mixedPort, const QString& baseConfigJson) {
  auto request = std::make_shared<VpnStartRequest>();
  request->serverId = 42;
  request->name = QStringLiteral("Tokyo 1");
  request->sealed = nlohmann::json{{"v", 1}, {"e", "ZW5j"}, {"c", "Y2lwaGVy"}};
  request->baseConfigJson = baseConfigJson;
  request->tunnelMode = mode;
  request->mixedPort = mixedPort;
  request->ipStack = QStringLiteral("dual");
  request->ipv6 = true;
  return request;
}

FakeHostBridgeTest::FakeHostBridgeTest() {
  // Without this, a set-up remembered from an earlier test could leave no "setup" call to answer.
  VpnBridge::forgetSetup();
  UiHost::setInstance(&ui_);
  VpnBridge::Dependencies deps;
  deps.messenger = channels_.app();
  deps.clock = &clock_;
  bridge_ = std::make_unique<VpnBridge>(std::move(deps));
  recordStreams(*bridge_, &context_, &events_);
  pumpEvents();
}

FakeHostBridgeTest::~FakeHostBridgeTest() {
  // The bridge goes first: by member order events_ would be destroyed before it, while the
  // recorders still point there.
  bridge_.reset();
  UiHost::setInstance(nullptr);
  VpnBridge::forgetSetup();
}

std::unique_ptr<TaskProbe<void>> FakeHostBridgeTest::startUntilStartCall(TunnelMode mode) {
  auto attempt = std::make_unique<TaskProbe<void>>(bridge_->start(makeRequest(mode)));
  pumpEvents();
  // The start call is sent once the set-up is answered, hence the pumping on both sides.
  host_.reply("setup");
  pumpEvents();
  EXPECT_EQ(host_.pending("start"), 1);
  return attempt;
}

void FakeHostBridgeTest::connect(TunnelMode mode) {
  auto attempt = startUntilStartCall(mode);
  host_.reply("start");
  pumpEvents();
  host_.sendStatus("connected");
  pumpEvents();
  ASSERT_TRUE(attempt->done());
  ASSERT_EQ(bridge_->state(), VpnStatus::connected);
  events_.clear();
}

QStringList FakeHostBridgeTest::statuses() const {
  QStringList out;
  // "status:" has 7 characters, so "status:connected" becomes "connected".
  for (const auto& e : events_)
    if (e.startsWith(QLatin1String("status:"))) out << e.mid(7);
  return out;
}

}  // namespace vosk::test
