/*
 * Races TCP connections to the given hosts and reports whether one opened. An attempt ends by
 * connecting, by an error or by its time limit, and its own settled flag makes only the first of
 * these count. The attempts share one result and one failure counter, which run() awaits before it
 * cancels the timers and disposes of the sockets.
 */
#include "app/vpn/firewall_probe.h"

#include <QTcpSocket>
#include <memory>

#include "app/foundation/async_result.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/clock.h"
#include "app/foundation/host_port.h"

namespace vosk {

QStringList FirewallProbe::hosts() {
  return BuildSettings::stringList(QString::fromLatin1(kHostsSetting),
                                   {QStringLiteral("www.baidu.com:443"), QStringLiteral("www.cloudflare.com:443"),
                                    QStringLiteral("www.microsoft.com:443")});
}

QCoro::Task<bool> FirewallProbe::run(QStringList hosts) {
  struct Shared {
    AsyncResult<bool> result;
    int failures = 0;
    int total = 0;
    std::vector<TimerHandle> limits;
  };
  auto shared = std::make_shared<Shared>();
  QList<QTcpSocket*> sockets;
  for (const QString& entry : hosts) {
    const std::optional<HostPort> target = HostPort::parse(entry, 443);
    if (!target) continue;
    ++shared->total;
    auto* socket = new QTcpSocket;
    sockets << socket;
    auto settled = std::make_shared<bool>(false);
    auto fail = [shared, socket, settled]() mutable {
      if (*settled) return;
      *settled = true;
      // Handlers are detached first, so that abort() cannot signal back into them.
      socket->disconnect();
      socket->abort();
      if (++shared->failures == shared->total) shared->result.set(false);
    };
    QObject::connect(socket, &QTcpSocket::connected, socket, [shared, socket, settled]() mutable {
      if (*settled) return;
      *settled = true;
      socket->disconnect();
      socket->abort();
      shared->result.set(true);
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, fail);
    shared->limits.push_back(Clock::instance().schedule(kConnectTimeoutMs, socket, fail));
    socket->connectToHost(target->host, target->port);
  }
  // Entries that do not parse are not counted. With no attempt started nothing would ever set the
  // result, so the await must be skipped.
  if (shared->total == 0) co_return true;
  const bool reached = co_await shared->result;
  for (auto& limit : shared->limits) limit.cancel();
  for (QTcpSocket* socket : sockets) {
    socket->disconnect();
    socket->abort();
    // deleteLater() rather than delete, because this code can be resumed from within a socket's
    // own signal.
    socket->deleteLater();
  }
  co_return reached;
}

}  // namespace vosk
