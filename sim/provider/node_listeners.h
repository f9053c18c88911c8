#pragma once
#include <QList>
#include <QObject>

class QTcpServer;

namespace vosk::sim {

class ProviderServer;

// For the run command: a TCP listener on the loopback address and port of every stored node
// marked online, so that the client's latency probes (through the stand-in core) reach live
// nodes and fail on the dead ones. Connections are accepted and closed at once.
class NodeListeners : public QObject {
 public:
  // The number of nodes now listening; nodes whose port is taken are skipped.
  int start(ProviderServer& server);
  int count() const { return int(servers_.size()); }

 private:
  QList<QTcpServer*> servers_;
};

}  // namespace vosk::sim
