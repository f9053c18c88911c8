/*
 * Opens one listener for each usable entry of the "nodes" store and closes whatever connects.
 */
#include "sim/provider/node_listeners.h"

#include "sim/provider/provider_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace vosk::sim {

int NodeListeners::start(ProviderServer& server) {
  const nlohmann::json& nodes = server.store(QStringLiteral("nodes"))["nodes"];
  if (!nodes.is_array()) return count();
  for (const nlohmann::json& n : nodes) {
    if (!n.is_object() || !n.value("is_online", false)) continue;
    // Only IP literals work: a host name is not resolved and yields a null address, which the
    // loopback test below rejects.
    const QHostAddress host(QString::fromStdString(n.value("host", std::string("127.0.0.1"))));
    const int port = n.value("port", 0);
    // The range is checked before the cast to quint16, which would turn 65537 into port 1.
    if (!host.isLoopback() || port <= 0 || port > 65535) continue;
    auto* listener = new QTcpServer(this);
    if (!listener->listen(host, quint16(port))) {
      delete listener;
      continue;
    }
    connect(listener, &QTcpServer::newConnection, listener, [listener] {
      while (QTcpSocket* c = listener->nextPendingConnection()) {
        c->close();
        c->deleteLater();
      }
    });
    servers_.append(listener);
  }
  return count();
}

}  // namespace vosk::sim
