#pragma once
#include "app/nodes/cdn_candidate.h"
#include "app/nodes/cdn_ping_result.h"
#include "app/nodes/network_stack.h"
#include "app/nodes/optimized_node_set.h"
#include "app/service/json_text.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace vosk {

class CdnApi;
class Clock;
class LocalStorage;
struct CdnProvider;
struct ServerNode;

// The content-delivery address optimizer's results and memory: one optimized address set per
// country (`cdn.optimized_nodes`), the per-country good addresses that seed the next run
// (`cdn.good_ips`), what a failed connection through an optimized copy undoes, the reports to
// the service, and the candidate sampling of a run.
class CdnOptimizer : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kEntriesKey = "cdn.optimized_nodes";
  static constexpr const char* kGoodIpsKey = "cdn.good_ips";
  static constexpr int kGoodIpsPerKey = 8;
  static constexpr qint64 kFailureReportIntervalMs = 600'000;

  // The session's neighbours, asked when a report is built: whether the VPN is connected, and
  // the network-stack prober's current result (none when no prober is registered).
  using VpnActiveFn = std::function<bool()>;
  using LocalStackFn = std::function<std::optional<NetworkStack>()>;

  CdnOptimizer(CdnApi* api, LocalStorage* storage, Clock* clock, QObject* parent = nullptr);
  ~CdnOptimizer() override;

  void setVpnActive(VpnActiveFn fn) { vpnActive_ = std::move(fn); }
  void setLocalStack(LocalStackFn fn) { localStack_ = std::move(fn); }

  // Reads the stored sets; unreadable ones are skipped.
  void loadCache();
  const QMap<QString, OptimizedNodeSet>& entries() const { return entries_; }
  QList<OptimizedNodeSet> entryList() const { return entries_.values(); }
  std::optional<OptimizedNodeSet> entryFor(const QString& country) const;
  // Stores a finished run's result for its country.
  void putEntry(const QString& country, const OptimizedNodeSet& set);

  // Drops the families whose source node left the list or changed provider.
  void pruneEntries(const QList<ServerNode>& fetched);
  void saveEntries();
  void dropFamily(const QString& country, bool isV6);

  // Family key ("<provider>|v4") → addresses, best first.
  QMap<QString, QStringList> goodIpsFor(const QString& country) const;
  void saveGoodIps(const QString& country, const QList<CdnPingResult>& v4Pings, const QList<CdnPingResult>& v6Pings,
                   const std::optional<CdnPingResult>& v4Winner, const std::optional<CdnPingResult>& v6Winner);
  void forgetGoodIp(const QString& address);

  void onOptimizedNodeFailed(const QString& country, const std::optional<QString>& address, bool isV6,
                             const std::optional<QString>& providerKey);
  // Both return at once; the request runs in the background and its failure is ignored.
  void reportFailure(const QString& country, const QString& address, bool isV6, const QString& providerKey);
  void reportSuccess(const QString& country, NetworkStack localStack, const std::optional<CdnPingResult>& v4Winner,
                     const std::optional<CdnPingResult>& v6Winner, double v4Mbps, double v6Mbps);
  // Reports sent and not yet answered (or failed).
  int pendingReports() const { return pendingReports_; }

  // Appends the provider's candidates of one family: random ones over its usable ranges, the
  // remembered good addresses, and random neighbours of those.
  static void sampleProvider(const CdnProvider& provider, bool isV6, int count, const QSet<QString>& blocked,
                             const QMap<QString, QStringList>& goodIps, QList<CdnCandidate>& candidates);

 signals:
  void entriesChanged();

 private:
  void sendReport(const QString& country, const char* event, const std::optional<QString>& localStack, Json entries);

  CdnApi* api_;
  LocalStorage* storage_;
  Clock* clock_;
  VpnActiveFn vpnActive_;
  LocalStackFn localStack_;
  QMap<QString, OptimizedNodeSet> entries_;
  QHash<QString, qint64> lastFailureReport_;
  int pendingReports_ = 0;
};

}  // namespace vosk
