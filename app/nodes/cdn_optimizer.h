#pragma once
#include "app/nodes/cdn_candidate.h"
#include "app/nodes/cdn_provider.h"
#include "app/nodes/cdn_ping_result.h"
#include "app/nodes/network_stack.h"
#include "app/nodes/optimized_node_set.h"
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace vosk {

class CdnApi;
class Clock;
class LocalStorage;
struct ServerNode;

enum class OptimizePhase { idle, fetchingData, pingTest, speedTest, done };

struct OptimizeProgress {
  OptimizePhase phase = OptimizePhase::idle;
  int done = 0;
  int total = 0;
  double bestMbps = 0.0;  // already scaled by kNodeSpeedFactor
  bool operator==(const OptimizeProgress&) const = default;
};

// The content-delivery address optimizer: for one country it samples candidate addresses from
// the providers' ranges, measures TCP connect times and downloads from the fastest, and keeps
// the best address per IP family. Around the runs it keeps the results (`cdn.optimized_nodes`),
// the per-country good addresses that seed the next run (`cdn.good_ips`), undoes an address
// that failed a connection, and reports successes and failures to the service.
class CdnOptimizer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)
  Q_PROPERTY(bool cancelling READ cancelling NOTIFY cancellingChanged)
  Q_PROPERTY(QString currentCountry READ currentCountryText NOTIFY currentCountryChanged)
  Q_PROPERTY(QVariantMap progress READ progressVariant NOTIFY progressChanged)

 public:
  static constexpr const char* kEntriesKey = "cdn.optimized_nodes";
  static constexpr const char* kGoodIpsKey = "cdn.good_ips";
  static constexpr int kGoodIpsPerKey = 8;
  static constexpr qint64 kFailureReportIntervalMs = 600'000;
  static constexpr qint64 kProviderCacheMs = 3'600'000;
  static constexpr int kPingBatch = 50;
  static constexpr qint64 kPingTimeoutMs = 2'000;
  static constexpr qint64 kConnectTimeoutMs = 3'000;
  static constexpr qint64 kTlsTimeoutMs = 4'000;
  static constexpr qint64 kSlowCheckMs = 3'000;
  static constexpr qint64 kSpeedLimitMs = 8'000;
  static constexpr qint64 kWarmUpBytes = 2'097'152;
  static constexpr qint64 kSlowBytes = 1'048'576;
  static constexpr qint64 kMaxBytes = 20'971'520;
  static constexpr double kGoodEnoughMbps = 100.0;  // tripled
  // The port candidates are pinged on (443), and a speed-test address that replaces the
  // provider's; both settings keep tests on the loopback network.
  static constexpr const char* kPingPortSetting = "cdn.ping_port";
  static constexpr const char* kSpeedTestUrlSetting = "cdn.speed_test_url";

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

  // One run for a country: the caller passes the country's plain nodes and the current network
  // stack. Never fails (errors are logged); a call while a run is under way is ignored. After it,
  // progress().phase is done exactly when a result was stored for the country.
  QCoro::Task<void> optimize(QString country, QList<ServerNode> nodes, NetworkStack localStack);
  // Asks the running run to stop: no new ping batch or speed test starts, the test in flight ends
  // with what it measured.
  void cancel();

  bool running() const { return running_; }
  bool cancelling() const { return cancelling_; }
  const std::optional<QString>& currentCountry() const { return currentCountry_; }
  QString currentCountryText() const { return currentCountry_.value_or(QString()); }
  const OptimizeProgress& progress() const { return progress_; }
  QVariantMap progressVariant() const;
  // The phase's name, as the progress map and the logs write it.
  static QString phaseName(OptimizePhase phase);
  const QList<CdnProvider>& providers() const { return providers_; }
  // The provider cache's fill time (monotonic ms); tests age it.
  void setProvidersFetchedAtForTest(qint64 monotonicMs) { providersFetchedAt_ = monotonicMs; }

  // TCP connects of all candidates, 50 at a time; those that answered, in candidate order.
  QCoro::Task<QList<CdnPingResult>> pingAll(QList<CdnCandidate> candidates);
  QCoro::Task<std::optional<CdnPingResult>> tcpPing(CdnCandidate candidate);
  // Mbps (not tripled) of one download from the address; 0 on any failure.
  QCoro::Task<double> speedTest(QString address, QString url);

  // Appends the provider's candidates of one family: random ones over its usable ranges, the
  // remembered good addresses, and random neighbours of those.
  static void sampleProvider(const CdnProvider& provider, bool isV6, int count, const QSet<QString>& blocked,
                             const QMap<QString, QStringList>& goodIps, QList<CdnCandidate>& candidates);

 signals:
  void entriesChanged();
  void runningChanged();
  void cancellingChanged();
  void currentCountryChanged();
  void progressChanged();

 private:
  QCoro::Task<void> runBody(QString country, QList<ServerNode> nodes, NetworkStack localStack);
  QCoro::Task<bool> loadProviders();
  void setProgress(OptimizePhase phase, int done, int total, double bestMbps);
  void setRunning(bool value);
  void setCancelling(bool value);
  void setCurrentCountry(std::optional<QString> country);

  void sendReport(const QString& country, const char* event, const std::optional<QString>& localStack, Json entries);

  CdnApi* api_;
  LocalStorage* storage_;
  Clock* clock_;
  VpnActiveFn vpnActive_;
  LocalStackFn localStack_;
  QMap<QString, OptimizedNodeSet> entries_;
  QHash<QString, qint64> lastFailureReport_;
  int pendingReports_ = 0;

  bool running_ = false;
  bool cancelling_ = false;
  bool cancelRequested_ = false;
  std::optional<QString> currentCountry_;
  OptimizeProgress progress_;
  QList<CdnProvider> providers_;
  std::optional<qint64> providersFetchedAt_;
  std::function<void()> abortSpeedTest_;
};

}  // namespace vosk
