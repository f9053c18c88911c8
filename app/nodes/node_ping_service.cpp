/*
 * Probes nodes through the VPN channel and writes the outcome to the server list. pingOne and
 * pingAll both end in pingBatch, which builds the outbounds, awaits one reply and matches its
 * entries to the nodes by position. pinging_ holds the ids under way and is filled before the call
 * and emptied after it. The service may be destroyed while a probe is awaited, so members are
 * touched again only after a check of the guarded pointer.
 */
#include "app/nodes/node_ping_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/service_registry.h"
#include "app/nodes/server_list_controller.h"
#include "app/service/data/node_probe_channel.h"

#include <QPointer>
#include <cmath>
#include <memory>
#include <vector>

namespace vosk {
namespace {

// A channel given at construction wins over the registered one. The result can be null, which
// pingBatch turns into a failed batch.
NodeProbeChannel* channelOf(NodeProbeChannel* given) {
  return given ? given : ServiceRegistry::instance().find<NodeProbeChannel>();
}

// The entry's summed delay over both rounds: a number under "ms", fraction dropped.
std::optional<qint64> rawDelay(const Json& reply, qsizetype j) {
  // A reply shorter than the node list leaves the nodes at its end without a measurement.
  if (!reply.is_array() || qsizetype(reply.size()) <= j) return std::nullopt;
  const Json& entry = reply[size_t(j)];
  if (!entry.is_object()) return std::nullopt;
  const auto ms = entry.find("ms");
  if (ms == entry.end() || !ms->is_number()) return std::nullopt;
  if (ms->is_number_float()) {
    const double d = ms->get<double>();
    // Converting a double outside the 64-bit range is undefined, and the bound stays below the
    // limit of about 9.22e18. NaN and infinity are refused here too.
    if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
    return qint64(d);
  }
  // Without this check a larger unsigned value would turn negative in the signed read below.
  if (ms->is_number_unsigned() && ms->get<quint64>() > quint64(INT64_MAX)) return std::nullopt;
  return ms->get<qint64>();
}

// Used for the log line only. Entries without an error are skipped, and an error that is not a
// string is written out as JSON.
std::optional<QString> firstError(const Json& reply) {
  if (!reply.is_array()) return std::nullopt;
  for (const Json& e : reply) {
    if (!e.is_object()) continue;
    const auto it = e.find("error");
    if (it == e.end() || it->is_null()) continue;
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
  }
  return std::nullopt;
}

}  // namespace

NodePingService::NodePingService(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

// The tag carries the entry's own id, while node_id prefers the source node: id 12 with source 5
// gives "ping-12" and node_id 5. Sealed fields that are missing or null fall back to defaults, so
// the outbound has the same keys either way.
Json NodePingService::outboundFor(const ServerNode& node, const char* tagPrefix) {
  const Json sealed = node.sealed.value_or(Json::object());
  const auto field = [&sealed](const char* key, Json fallback) {
    if (!sealed.is_object()) return fallback;
    const auto it = sealed.find(key);
    return it == sealed.end() || it->is_null() ? fallback : *it;
  };
  Json out = Json::object();
  out["type"] = "sealed";
  out["tag"] = std::string(tagPrefix) + std::to_string(node.id);
  out["node_id"] = node.sourceNodeId.value_or(node.id);
  out["v"] = field("v", 1);
  out["e"] = field("e", "");
  out["c"] = field("c", "");
  if (node.addressOverride) out["address_override"] = node.addressOverride->toStdString();
  return out;
}

// Builds a new document from chosen parts instead of trimming the base, so whatever else the base
// contains stays out of the probe. A base without a non-empty DNS server list gives an empty text
// with no log entry; a parse error is logged.
QString NodePingService::baseConfigJson() const {
  const std::optional<QString> text = deps_.baseConfig ? deps_.baseConfig() : std::nullopt;
  if (!text || text->isEmpty()) return {};
  try {
    QString error;
    const auto base = JsonText::parse(text->toUtf8(), &error);
    if (!base) throw std::runtime_error(error.toStdString());
    if (!base->is_object()) return {};
    const auto dns = base->find("dns");
    if (dns == base->end() || !dns->is_object()) return {};
    const auto servers = dns->find("servers");
    if (servers == dns->end() || !servers->is_array() || servers->empty()) return {};
    Json out = Json::object();
    out["log"] = Json{{"disabled", true}};
    Json d = Json::object();
    d["servers"] = *servers;
    // Optional settings are copied only when present and not null, so the probe configuration
    // never gains a null key.
    for (const char* key : {"final", "strategy"})
      if (const auto it = dns->find(key); it != dns->end() && !it->is_null()) d[key] = *it;
    out["dns"] = std::move(d);
    out["outbounds"] = Json::array({Json{{"type", "direct"}, {"tag", "direct"}}});
    if (const auto route = base->find("route"); route != base->end() && route->is_object())
      if (const auto r = route->find("default_domain_resolver"); r != route->end() && !r->is_null())
        out["route"] = Json{{"default_domain_resolver", *r}};
    return QString::fromUtf8(JsonText::compact(out));
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("ping base config sanitize failed: ") + QString::fromUtf8(e.what()));
    return {};
  }
}

// Results are positional: entry j belongs to nodes[j], and stays none unless a plausible delay
// arrives. Failures of the call are logged here and do not reach the caller as exceptions.
QCoro::Task<QList<std::optional<int>>> NodePingService::pingBatch(QList<ServerNode> nodes) {
  QPointer<NodePingService> self(this);
  for (const ServerNode& n : nodes) pinging_.insert(n.id);
  emit pingingChanged();

  QList<std::optional<int>> results(nodes.size());
  std::exception_ptr failure;
  Json reply;
  try {
    Json outbounds = Json::array();
    for (const ServerNode& n : nodes) outbounds.push_back(outboundFor(n, "ping-"));
    NodeProbeChannel* channel = channelOf(deps_.channel);
    if (!channel) throw std::runtime_error("the VPN channel is not served");
    QCoro::Task<Json> call = channel->runPing(QString::fromUtf8(JsonText::compact(outbounds)), baseConfigJson(), kRounds);
    reply = co_await std::move(call);
  } catch (...) {
    // Kept for later, because the log and the clean-up must wait until the service is known to
    // exist still.
    failure = std::current_exception();
  }
  // Nothing below may run once the object is gone; the caller gets a list of the right length
  // holding only nones.
  if (!self) co_return results;

  if (failure) {
    AppLogger::warn(QStringLiteral("ping batch failed: ") + AppLogger::describe(failure), failure);
  } else {
    ServerListController* servers = deps_.servers;
    int ok = 0;
    for (qsizetype j = 0; j < nodes.size(); ++j) {
      const qint64 id = nodes[j].id;
      // Looked up after the wait, since the list may have changed meanwhile. A node that has left
      // it is not recorded, yet its latency still goes back to the caller.
      const bool present = servers && servers->hasNode(id);
      const std::optional<qint64> raw = rawDelay(reply, j);
      if (raw && *raw >= 0 && *raw <= kMaxRawMs) {
        // The reply sums two rounds, so this is the mean rounded up: 85 becomes 43. The upper
        // limit of 600,000 gives 300,000, which fits an int. The halving is tied to kRounds being
        // 2.
        const int latency = int((*raw + 1) / 2);
        if (present) servers->recordLatency(id, latency);
        results[j] = latency;
        ++ok;
      } else {
        if (raw && *raw > kMaxRawMs)
          AppLogger::warn(QStringLiteral("[ping] node %1: implausible delay %2 ms counted as failed").arg(id).arg(*raw));
        if (present) servers->recordFailure(id);
      }
    }
    // One line sums up the batch, however many nodes failed.
    if (ok < nodes.size()) {
      QString line = QStringLiteral("[ping] batch n=%1 ok=%2 fail=%3").arg(nodes.size()).arg(ok).arg(nodes.size() - ok);
      if (const auto err = firstError(reply)) line += QStringLiteral(" firstErr=") + *err;
      AppLogger::warn(line);
    }
  }
  // Reached after success and after failure alike, so an id does not stay marked as pinging when
  // the call throws.
  for (const ServerNode& n : nodes) pinging_.remove(n.id);
  emit pingingChanged();
  co_return results;
}

QCoro::Task<std::optional<int>> NodePingService::pingOne(ServerNode node) {
  if (!node.isSealed()) co_return std::nullopt;
  QList<ServerNode> one{node};
  const QList<std::optional<int>> results = co_await pingBatch(std::move(one));
  co_return results.isEmpty() ? std::nullopt : results.first();
}

// Runs a small pool of workers over one shared list of sealed nodes. With five nodes and a
// concurrency of 3, three probes start and whichever worker finishes first takes the fourth node.
// No lock guards the shared state, so the workers have to resume on one thread.
QCoro::Task<void> NodePingService::pingAll(QList<ServerNode> nodes, int concurrency, std::function<bool()> isCancelled,
                                           std::function<void(int, int)> onProgress, ResultFn onResult) {
  struct Run {
    QList<ServerNode> nodes;
    qsizetype cursor = 0;
    int done = 0;
    std::function<bool()> isCancelled;
    std::function<void(int, int)> onProgress;
    ResultFn onResult;
  };
  auto run = std::make_shared<Run>();
  for (const ServerNode& n : nodes)
    if (n.isSealed()) run->nodes.append(n);
  if (run->nodes.isEmpty()) co_return;
  run->isCancelled = std::move(isCancelled);
  run->onProgress = std::move(onProgress);
  run->onResult = std::move(onResult);
  const int total = int(run->nodes.size());
  // The bounds need total to be at least 1, which the early return ensures. A concurrency of 0
  // gives one worker, and 10 for four nodes gives four.
  const int k = std::clamp(concurrency, 1, total);

  // Captures nothing: a coroutine keeps copies of its parameters in its frame, but captures live
  // in the lambda object, which may be gone when the worker resumes.
  auto worker = [](QPointer<NodePingService> self, std::shared_ptr<Run> r, int total) -> QCoro::Task<void> {
    while (self && r->cursor < total) {
      if (r->isCancelled && r->isCancelled()) break;
      // The cursor moves on before the wait, so no other worker takes the same node.
      ServerNode node = r->nodes[r->cursor++];
      QList<ServerNode> one{node};
      QCoro::Task<QList<std::optional<int>>> probe = self->pingBatch(std::move(one));
      const QList<std::optional<int>> latency = co_await std::move(probe);
      // Also called when a cancel came during the probe; the cancel is looked at only before the
      // next node.
      if (r->onResult) r->onResult(node, latency.value(0));
      ++r->done;
      if (r->onProgress) r->onProgress(r->done, total);
    }
  };
  std::vector<QCoro::Task<void>> workers;
  workers.reserve(size_t(k));
  // A QCoro task starts running when it is created, so the probes overlap; the loop below merely
  // waits for all of them.
  for (int i = 0; i < k; ++i) workers.push_back(worker(QPointer<NodePingService>(this), run, total));
  for (auto& w : workers) co_await std::move(w);
}

QVariantList NodePingService::pingingVariant() const {
  QVariantList out;
  for (const qint64 id : pinging_) out.append(id);
  return out;
}

}  // namespace vosk
