#pragma once
#include "app/foundation/session_ports.h"
#include "app/service/data/background_ports.h"
#include "app/service/models/server_node.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace vosk {

class Clock;
class LocalStorage;
class NetworkStackProber;
class NodeRepository;
class SealKeyStore;
struct OptimizedNodeSet;
template <typename T>
class SharedTask;

// The one owner of the server list: fetches it with the core's seal key id (retrying what a
// retry can cure, sharing a running fetch between callers), keeps the selected node across
// fetches and restarts, follows the subscription's nodes version, and merges the optimized
// content-delivery copies into the list. It also holds what the probes measured (latency per
// node id, the ids whose last probe failed) and groups the list by country in probe order.
class ServerListController : public QObject,
                             public ServerListPort,
                             public AccountResetAt<AccountResetSlot::serverListController> {
  Q_OBJECT
  Q_PROPERTY(QVariantList nodes READ nodesVariant NOTIFY nodesChanged)
  Q_PROPERTY(QVariantMap selected READ selectedVariant NOTIFY selectedChanged)
  Q_PROPERTY(QVariantMap latency READ latencyVariant NOTIFY latencyChanged)
  Q_PROPERTY(QVariantList failed READ failedVariant NOTIFY failedChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool stackFallback READ stackFallback NOTIFY stackFallbackChanged)

 public:
  static constexpr const char* kSelectedKey = "selected_server_id";
  static constexpr qint64 kShareMs = 30'000;
  static constexpr qint64 kActivationMs = 120'000;

  struct Dependencies {
    NodeRepository* repository = nullptr;
    LocalStorage* storage = nullptr;
    SealKeyStore* sealKeys = nullptr;
    NetworkStackProber* prober = nullptr;  // none: the stack counts as unknown
    // The region service's device country; none or empty: the request names no country.
    std::function<std::optional<QString>()> deviceCountry;
    // The VPN core's recent log lines, for the failure report; none while no VPN controller exists.
    std::function<QCoro::Task<QString>()> coreLogs;
    Clock* clock = nullptr;  // Clock::instance()
  };

  struct CountryGroup {
    QString code;
    QList<ServerNode> nodes;
  };
  // A group as positions in nodes(), valid until the list changes.
  struct CountryPositions {
    QString code;
    QList<qsizetype> at;
  };

  explicit ServerListController(Dependencies deps, QObject* parent = nullptr);
  ~ServerListController() override;

  // Follows the prober's network stack (re-injecting the optimized copies on every change).
  void start();

  const QList<ServerNode>& nodes() const { return nodes_; }
  const std::optional<ServerNode>& selectedNode() const { return selected_; }
  const QHash<qint64, int>& latencies() const { return latency_; }
  const QSet<qint64>& failedIds() const { return failed_; }
  bool loading() const { return loading_; }
  bool stackFallback() const { return stackFallback_; }
  std::optional<QString> nodesVersion() const { return nodesVersion_; }
  std::optional<int> latencyOf(qint64 id) const;
  bool hasNode(qint64 id) const;

  // Benchmarks and tests of the grouping fill the list without a fetch.
  void setNodesForTest(QList<ServerNode> nodes) { setNodes(std::move(nodes)); }

  // Written only by the ping service.
  void recordLatency(qint64 id, int ms);
  void recordFailure(qint64 id);

  // ServerListPort
  QCoro::Task<void> refresh() override;
  QCoro::Task<bool> refreshIfNodesChanged(std::optional<QString> version) override;
  QCoro::Task<void> syncNodesVersion(std::optional<QString> version) override;
  bool hasNodes() const override { return !nodes_.isEmpty(); }
  bool selectNodeById(qint64 id) override;
  // Always starts a new fetch (a pushed "nodes_updated").
  QCoro::Task<void> startFetch() override;

  void select(const ServerNode& node);
  void restoreSelection();
  // AccountResetPort: the sign-out forgets the list, the selection and the measurements.
  void resetForLogout() override { reset(); }
  void reset();

  // A purchase asked for fresh nodes now (wall-clock ms); for 120 s the connect waits for them.
  void setActivatedAt(qint64 ms) { activatedAtMs_ = ms; }
  bool isActivating() const;

  // Country code → nodes, codes in first-seen order; with sortByLatency each group runs
  // measured nodes by latency, then untested, then failed ones.
  QList<CountryGroup> nodesByCountry(bool sortByLatency = true) const;
  // The same grouping without copying the nodes.
  QList<CountryPositions> groupPositions(bool sortByLatency = true) const;
  // 0 measured, 1 untested, 2 failed.
  int probeRank(const ServerNode& node) const;

  // The optimized copies of one set that may enter `list` under the current network stack.
  QList<ServerNode> optimizedCopies(const OptimizedNodeSet& set, const QList<ServerNode>& list) const;
  // The stored optimized sets' copies placed in a freshly fetched list.
  QList<ServerNode> mergeOptimized(QList<ServerNode> list) const;
  void injectOptimized(const OptimizedNodeSet& set);
  void reinjectOptimized();

  // QML views of the observable fields.
  static QVariantMap nodeVariant(const ServerNode& node);
  QVariantList nodesVariant() const;
  QVariantMap selectedVariant() const;
  QVariantMap latencyVariant() const;
  QVariantList failedVariant() const;

 signals:
  void nodesChanged();
  void selectedChanged();
  void latencyChanged();
  void failedChanged();
  void loadingChanged();
  void stackFallbackChanged();

 private:
  static QCoro::Task<bool> fetchBody(QPointer<ServerListController> self);
  void reportFetchFailure(const std::exception_ptr& error);
  void setNodes(QList<ServerNode> nodes);
  void setSelected(std::optional<ServerNode> node);
  void setLoading(bool value);
  void setStackFallback(bool value);
  // Puts copies before the first node of their country (at the start when there is none).
  static void insertCopies(QList<ServerNode>& list, const QString& country, const QList<ServerNode>& copies);
  void logCopies(const char* prefix, const QList<ServerNode>& copies) const;

  Dependencies deps_;
  Clock& clock_;
  QList<ServerNode> nodes_;
  std::optional<ServerNode> selected_;
  QHash<qint64, int> latency_;
  QSet<qint64> failed_;
  bool loading_ = false;
  bool stackFallback_ = false;
  std::optional<qint64> activatedAtMs_;
  std::optional<QString> nodesVersion_;
  std::shared_ptr<SharedTask<bool>> pendingFetch_;
  qint64 pendingStartedAtMono_ = 0;
  int generation_ = 0;
  QMetaObject::Connection stackWorker_;
};

}  // namespace vosk
