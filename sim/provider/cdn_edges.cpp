#include "sim/provider/cdn_edges.h"

#include "sim/provider/http_server.h"
#include "sim/provider/routes/cdn_routes.h"

#include <QHostAddress>

namespace vosk::sim {

quint16 CdnEdges::start(int count) {
  quint16 port = 0;
  for (int i = 1; i <= count; ++i) {
    auto* edge = new HttpServer([](const HttpRequest& request, HttpReplier reply) {
      if (request.path == QLatin1String(CdnRoutes::kDownloadPath))
        reply.send(CdnRoutes::download(request));
      else
        reply.send(HttpResponse{404, "text/plain", "not found", {}});
    }, this);
    // The first edge picks the port; the others take the same one on their own address.
    if (!edge->listen(QHostAddress(QStringLiteral("127.0.80.%1").arg(i)), port)) {
      delete edge;
      if (port == 0) return 0;
      continue;
    }
    port = edge->port();
    servers_.append(edge);
  }
  return port;
}

}  // namespace vosk::sim
