#pragma once
#include "app/service/transport/json_text.h"
#include "app/service/models/server_node.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <functional>
#include <optional>

namespace vosk {

class NodeProbeChannel;
class ServerListController;

// Measures node latencies through the host (`ping.run`) without connecting: each node goes out
// as a sealed outbound that the VPN core opens itself. Every result lands in the server list's
// latency map or failed set, which the screens, the tray and the automatic switching read.
class NodePingService : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList pinging READ pingingVariant NOTIFY pingingChanged)

 public:
  static constexpr int kRounds = 2;
  static constexpr int kDefaultConcurrency = 3;
  // A summed delay beyond this is no measurement (a broken or hostile reply): a failure.
  static constexpr qint64 kMaxRawMs = 600'000;

  struct Dependencies {
    ServerListController* servers = nullptr;
    NodeProbeChannel* channel = nullptr;  // none: the one registered, looked up at each call
    // The core's base configuration for the region cn and the stack v4, as text.
    std::function<std::optional<QString>()> baseConfig;
  };

  explicit NodePingService(Dependencies deps, QObject* parent = nullptr);

  // Pings the sealed nodes, one `ping.run` per node, at most `concurrency` (1…count) in flight.
  // A cancel lets the running probes end and starts no new one. onResult hears each node's
  // outcome of this call (none: failed).
  using ResultFn = std::function<void(const ServerNode& node, std::optional<int> latency)>;
  QCoro::Task<void> pingAll(QList<ServerNode> nodes, int concurrency = kDefaultConcurrency,
                            std::function<bool()> isCancelled = {}, std::function<void(int, int)> onProgress = {},
                            ResultFn onResult = {});
  // The node's latency; none when it is not sealed or its probe failed.
  QCoro::Task<std::optional<int>> pingOne(ServerNode node);
  // One `ping.run` for the list; a failed call records nothing and gives none for each node.
  QCoro::Task<QList<std::optional<int>>> pingBatch(QList<ServerNode> nodes);

  // The probe outbound of a sealed node; tagPrefix "ping-" or "speedtest-".
  static Json outboundFor(const ServerNode& node, const char* tagPrefix = "ping-");
  // The compact probe configuration made of the base configuration's DNS and domain resolver;
  // empty when it cannot be made.
  QString baseConfigJson() const;

  const QSet<qint64>& pinging() const { return pinging_; }
  QVariantList pingingVariant() const;

 signals:
  void pingingChanged();

 private:
  Dependencies deps_;
  QSet<qint64> pinging_;
};

}  // namespace vosk
