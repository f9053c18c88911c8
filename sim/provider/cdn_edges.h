#pragma once
#include <QList>
#include <QObject>

namespace vosk::sim {

class HttpServer;

// For the run command: content-delivery edges on the first addresses of the demo provider's
// loopback range (127.0.80.1 …), all on one port, each serving the speed-test download, so that
// the client's address optimizer finds candidates that answer its connects and downloads.
class CdnEdges : public QObject {
 public:
  // The shared port (0 when none could be opened); addresses whose port is taken are skipped.
  quint16 start(int count);
  int count() const { return int(servers_.size()); }

 private:
  QList<HttpServer*> servers_;
};

}  // namespace vosk::sim
