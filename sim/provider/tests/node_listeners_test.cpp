// The run command's node listeners: online nodes accept TCP connects, offline ones refuse.
#include "sim/provider/node_listeners.h"
#include "sim/provider/tests/provider_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace vosk::sim::test {
namespace {

// Binding to port 0 lets the system choose an unused port, and the probe's destructor gives it
// back on return, so the listener under test can bind the same number.
quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

bool connects(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  return socket.waitForConnected(2000);
}

using NodeListenersTest = ProviderFixture;

TEST_F(NodeListenersTest, OnlineNodesListenOfflineOnesStayDead) {
  nlohmann::json& nodes = server.store(QStringLiteral("nodes"))["nodes"];
  ASSERT_GE(nodes.size(), 3u);
  nodes = nlohmann::json::array({nodes[0], nodes[1], nodes[2]});
  for (auto& n : nodes) n["port"] = freePort();
  nodes[1]["is_online"] = false;
  nodes[2]["host"] = "10.0.0.1";  // never outside the loopback network
  NodeListeners listeners;
  // Only nodes[0] counts towards the result: nodes[1] is offline and nodes[2] has a host that is
  // not loopback. A skipped node is not a failure, so start returns 1 and not an error.
  EXPECT_EQ(listeners.start(server), 1);
  EXPECT_TRUE(connects(quint16(nodes[0]["port"].get<int>())));
  EXPECT_FALSE(connects(quint16(nodes[1]["port"].get<int>())));
}

}  // namespace
}  // namespace vosk::sim::test
