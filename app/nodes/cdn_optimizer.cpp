/*
 * Picks the fastest-measured CDN address per IP family for a country and keeps it as that
 * country's entry. optimize allows one run at a time and drives runBody: load providers, sample
 * addresses, ping them in batches, speed-test the quickest, then store and report the winners.
 * Addresses that did well are remembered and seed the next sampling, while onOptimizedNodeFailed
 * forgets a failed one and drops the family. saveEntries writes entries_ whole, so loadCache has
 * to run before anything saves. The object may be destroyed during a wait, hence the QPointer
 * checks.
 */
#include "app/nodes/cdn_optimizer.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/nodes/cdn_api.h"
#include "app/nodes/cdn_provider.h"
#include "app/nodes/cdn_range_policy.h"
#include "app/nodes/cdn_sampler.h"
#include "app/nodes/cdn_speed_test.h"
#include "app/nodes/ipv6.h"
#include "app/service/models/server_node.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <cmath>

namespace vosk {
namespace {

using nlohmann::json;

QString familyName(bool isV6) { return isV6 ? QStringLiteral("v6") : QStringLiteral("v4"); }
QString familyKey(const QString& provider, bool isV6) { return provider + QLatin1Char('|') + familyName(isV6); }

std::string s(const QString& text) { return text.toStdString(); }

// `cdn.good_ips` country value → family key → addresses; other shapes are skipped.
QMap<QString, QStringList> readGoodIps(const json& countryValue) {
  QMap<QString, QStringList> out;
  if (!countryValue.is_object()) return out;
  for (auto it = countryValue.begin(); it != countryValue.end(); ++it) {
    if (!it.value().is_array()) continue;
    QStringList list;
    for (const json& e : it.value())
      list.append(e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString::fromStdString(e.dump()));
    out.insert(QString::fromStdString(it.key()), list);
  }
  return out;
}

void writeLater(LocalStorage* storage, const char* key, json value) {
  detachTask(storage->write(QString::fromLatin1(key), std::move(value)), QStringLiteral("cdn store write"));
}

}  // namespace

CdnOptimizer::CdnOptimizer(CdnApi* api, LocalStorage* storage, Clock* clock, QObject* parent)
    : QObject(parent), api_(api), storage_(storage), clock_(clock) {}

CdnOptimizer::~CdnOptimizer() = default;

// Restores saved entries into memory. A value that OptimizedNodeSet cannot parse is passed over,
// so one bad country does not cost the rest; with nothing stored, no signal is sent.
void CdnOptimizer::loadCache() {
  const auto stored = storage_->read(QString::fromLatin1(kEntriesKey), LocalStorage::Type::Map);
  if (!stored) return;
  for (auto it = stored->begin(); it != stored->end(); ++it)
    if (const auto set = OptimizedNodeSet::fromJson(it.value())) entries_.insert(QString::fromStdString(it.key()), *set);
  emit entriesChanged();
}

std::optional<OptimizedNodeSet> CdnOptimizer::entryFor(const QString& country) const {
  const auto it = entries_.constFind(country);
  if (it == entries_.constEnd()) return std::nullopt;
  return *it;
}

void CdnOptimizer::putEntry(const QString& country, const OptimizedNodeSet& set) {
  entries_.insert(country, set);
  emit entriesChanged();
}

// Removes cached families whose source node has gone. A family stays when its source id is not
// negative and a fetched node has both that id and the same provider, so a node that moved to
// another provider loses it. Listeners and storage are touched only after a removal.
void CdnOptimizer::pruneEntries(const QList<ServerNode>& fetched) {
  // A list may name one id twice; any node with the id and the provider keeps the family.
  QSet<QPair<qint64, QString>> sources;
  for (const ServerNode& n : fetched)
    if (n.cdnProvider) sources.insert({n.id, *n.cdnProvider});
  const auto survives = [&](const std::optional<OptimizedNodeEntry>& e) {
    return e && e->sourceNodeId >= 0 && sources.contains({e->sourceNodeId, e->providerKey});
  };
  bool changed = false;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const bool keepV4 = survives(it->v4), keepV6 = survives(it->v6);
    // Each flag is compared with whether the family was there, so an absent family is not taken
    // for a removal. With v4 surviving and v6 stale, v6 gives false against true, and the entry
    // loses just v6.
    if (keepV4 == it->v4.has_value() && keepV6 == it->v6.has_value()) {
      ++it;
      continue;
    }
    changed = true;
    if (!keepV4 && !keepV6) {
      it = entries_.erase(it);
      continue;
    }
    if (!keepV4) it->v4.reset();
    if (!keepV6) it->v6.reset();
    ++it;
  }
  if (!changed) return;
  emit entriesChanged();
  saveEntries();
}

void CdnOptimizer::saveEntries() {
  json all = json::object();
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) all[s(it.key())] = it->toJson();
  writeLater(storage_, kEntriesKey, std::move(all));
}

// Forgets one family and keeps the other. A country left with neither is erased, so entryFor
// reports it as missing instead of returning an empty set.
void CdnOptimizer::dropFamily(const QString& country, bool isV6) {
  const auto it = entries_.find(country);
  if (it == entries_.end()) return;
  OptimizedNodeSet copy = *it;
  (isV6 ? copy.v6 : copy.v4).reset();
  if (copy.hasFamily()) *it = copy;
  else entries_.erase(it);
  emit entriesChanged();
  saveEntries();
}

QMap<QString, QStringList> CdnOptimizer::goodIpsFor(const QString& country) const {
  const auto stored = storage_->read(QString::fromLatin1(kGoodIpsKey), LocalStorage::Type::Map);
  if (!stored) return {};
  const auto it = stored->find(s(country));
  return it == stored->end() ? QMap<QString, QStringList>() : readGoodIps(*it);
}

// Puts this run's addresses ahead of the remembered ones. For each family the winner comes first,
// then the first ten pings, which runBody passes sorted by latency, then the older list. The merge
// drops repeats and stops at kGoodIpsPerKey, so the tail of the older list falls off first.
void CdnOptimizer::saveGoodIps(const QString& country, const QList<CdnPingResult>& v4Pings,
                               const QList<CdnPingResult>& v6Pings, const std::optional<CdnPingResult>& v4Winner,
                               const std::optional<CdnPingResult>& v6Winner) {
  QMap<QString, QStringList> map = goodIpsFor(country);
  for (const bool isV6 : {false, true}) {
    QMap<QString, QStringList> fresh;
    const auto add = [&](const CdnCandidate& c) {
      // One IPv6 address can be spelled in several ways; the canonical form lets the duplicate
      // check here and the comparison in forgetGoodIp work on plain text.
      fresh[familyKey(c.providerKey, isV6)].append(isV6 ? Ipv6::canonical(c.ip) : c.ip);
    };
    const auto& winner = isV6 ? v6Winner : v4Winner;
    if (winner) add(winner->candidate);
    const QList<CdnPingResult>& pings = isV6 ? v6Pings : v4Pings;
    for (qsizetype i = 0; i < pings.size() && i < 10; ++i) add(pings[i].candidate);
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
      QStringList merged;
      // The winner is also among the pings: for one provider with winner B and pings A, B, C, the
      // list B, A, B, C merges to B, A, C.
      for (const QString& a : it.value() + map.value(it.key()))
        if (!merged.contains(a) && merged.size() < kGoodIpsPerKey) merged.append(a);
      map.insert(it.key(), merged);
    }
  }
  if (map.isEmpty()) return;
  json all = storage_->read(QString::fromLatin1(kGoodIpsKey), LocalStorage::Type::Map).value_or(json::object());
  json countryValue = json::object();
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    json list = json::array();
    for (const QString& a : it.value()) list.push_back(s(a));
    countryValue[s(it.key())] = std::move(list);
  }
  all[s(country)] = std::move(countryValue);
  writeLater(storage_, kGoodIpsKey, std::move(all));
}

// Rebuilds the stored map without the address, across all countries and providers. Emptied lists
// and countries are left out, as are values of the wrong shape, but the result is written only if
// an address was really removed.
void CdnOptimizer::forgetGoodIp(const QString& address) {
  const auto stored = storage_->read(QString::fromLatin1(kGoodIpsKey), LocalStorage::Type::Map);
  if (!stored) return;
  const QString target = address.contains(QLatin1Char(':')) ? Ipv6::canonical(address) : address;
  bool changed = false;
  json out = json::object();
  for (auto c = stored->begin(); c != stored->end(); ++c) {
    if (!c.value().is_object()) continue;
    json countryValue = json::object();
    for (auto k = c.value().begin(); k != c.value().end(); ++k) {
      if (!k.value().is_array()) continue;
      json kept = json::array();
      for (const json& e : k.value()) {
        const QString text = e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString::fromStdString(e.dump());
        if (text != target) kept.push_back(s(text));
      }
      // The next line moves kept away, so its size has to be compared first.
      if (kept.size() < k.value().size()) changed = true;
      if (!kept.empty()) countryValue[k.key()] = std::move(kept);
    }
    if (!countryValue.empty()) out[c.key()] = std::move(countryValue);
  }
  if (changed) writeLater(storage_, kGoodIpsKey, std::move(out));
}

// Without an address the family is still dropped, but nothing is forgotten. The report also needs
// the provider, since it names both.
void CdnOptimizer::onOptimizedNodeFailed(const QString& country, const std::optional<QString>& address, bool isV6,
                                         const std::optional<QString>& providerKey) {
  if (address) forgetGoodIp(*address);
  dropFamily(country, isV6);
  if (address && providerKey) reportFailure(country, *address, isV6, *providerKey);
}

// Sends at most one failure report per address within kFailureReportIntervalMs, whatever the
// country. The time is noted before sending, so a lost report still counts, and the monotonic
// clock keeps system time changes out of the interval.
void CdnOptimizer::reportFailure(const QString& country, const QString& address, bool isV6, const QString& providerKey) {
  const qint64 now = clock_->monotonicMs();
  const auto last = lastFailureReport_.constFind(address);
  if (last != lastFailureReport_.constEnd() && now - *last < kFailureReportIntervalMs) return;
  lastFailureReport_.insert(address, now);
  std::optional<QString> stack;
  if (localStack_)
    if (const auto current = localStack_()) stack = networkStackText(*current);
  Json entries = Json::array();
  entries.push_back(Json{{"family", s(familyName(isV6))}, {"provider", s(providerKey)}, {"ip", s(address)}});
  sendReport(country, "connect_failed", stack, std::move(entries));
}

void CdnOptimizer::reportSuccess(const QString& country, NetworkStack localStack,
                                 const std::optional<CdnPingResult>& v4Winner,
                                 const std::optional<CdnPingResult>& v6Winner, double v4Mbps, double v6Mbps) {
  Json entries = Json::array();
  const auto add = [&](const std::optional<CdnPingResult>& w, bool isV6, double mbps) {
    if (!w) return;
    // The speed is scaled by kNodeSpeedFactor and rounded to two decimals: a scaled 12.346 becomes
    // 1234.6, rounds to 1235 and is sent as 12.35.
    entries.push_back(Json{{"family", s(familyName(isV6))},
                           {"provider", s(w->candidate.providerKey)},
                           {"ip", s(w->candidate.ip)},
                           {"latency_ms", w->latencyMs},
                           {"speed_mbps", std::round(mbps * kNodeSpeedFactor * 100.0) / 100.0}});
  };
  add(v4Winner, false, v4Mbps);
  add(v6Winner, true, v6Mbps);
  if (entries.empty()) return;
  sendReport(country, "success", networkStackText(localStack), std::move(entries));
}

void CdnOptimizer::sendReport(const QString& country, const char* event, const std::optional<QString>& localStack,
                              Json entries) {
  Json body = Json::object();
  body["country"] = s(country);
  body["event"] = event;
  body["vpn_active"] = vpnActive_ ? vpnActive_() : false;
  if (localStack) body["local_stack"] = s(*localStack);
  body["entries"] = std::move(entries);
  // The service only collects these; a lost report is not worth a retry or a message.
  ++pendingReports_;
  // The lambda captures nothing and takes its data as parameters, because those are moved into the
  // coroutine frame, whereas captures would die with the closure when this call returns. The
  // QPointer lets a reply that arrives after the optimizer is gone skip the counter.
  auto send = [](CdnApi* api, Json b, QPointer<CdnOptimizer> self) -> QCoro::Task<void> {
    try {
      co_await api->report(std::move(b));
    } catch (...) {
    }
    if (self) --self->pendingReports_;
  };
  detachTask(send(api_, std::move(body), QPointer<CdnOptimizer>(this)), QStringLiteral("cdn report"));
}

// Appends one provider's candidates for one family: random addresses, then remembered good ones,
// then neighbours of those. The last two come on top of count. A count of zero, which runBody
// passes for an untested family, adds nothing.
void CdnOptimizer::sampleProvider(const CdnProvider& provider, bool isV6, int count, const QSet<QString>& blocked,
                                  const QMap<QString, QStringList>& goodIps, QList<CdnCandidate>& candidates) {
  if (count <= 0) return;
  const QString family = familyName(isV6);
  QStringList refused;
  const QStringList ranges = CdnRangePolicy::usable(provider.cidrs, isV6, &refused);
  if (!refused.isEmpty())
    AppLogger::warn(QStringLiteral("[cdn] %1 %2: skipped %3 ranges: %4")
                        .arg(provider.key, family)
                        .arg(refused.size())
                        .arg(refused.mid(0, 5).join(QStringLiteral(", ")) +
                             (refused.size() > 5 ? QStringLiteral(", …") : QString())));

  const QStringList random = isV6 ? CdnSampler::randomV6(ranges, count, blocked) : CdnSampler::randomV4(ranges, count, blocked);
  QStringList chosen = random;

  // Remembered IPv6 addresses are stored in canonical form, so the blocked ones are converted
  // before the comparison; otherwise a blocked address spelled differently could come back as a
  // seed.
  QSet<QString> seedExclusion;
  for (const QString& b : blocked) seedExclusion.insert(isV6 ? Ipv6::canonical(b) : b);
  QStringList seeds;
  for (const QString& a : goodIps.value(familyKey(provider.key, isV6)))
    if (!seedExclusion.contains(a) && CdnRangePolicy::acceptsAddress(a, isV6)) seeds.append(a);

  QStringList near;
  if (!seeds.isEmpty()) {
    for (const QString& a : seeds)
      if (!chosen.contains(a)) chosen.append(a);
    // Seeds and neighbours together aim at three times the seeds, capped at 24: 5 seeds ask for 15
    // - 5 = 10 neighbours, 10 seeds for 24 - 10 = 14.
    const int nearCount = int(std::min<qsizetype>(3 * seeds.size(), 24) - seeds.size());
    QSet<QString> exclusion = blocked;
    for (const QString& a : chosen) exclusion.insert(a);
    near = isV6 ? CdnSampler::nearV6(ranges, seeds, nearCount, exclusion)
                : CdnSampler::nearV4(ranges, seeds, nearCount, exclusion);
    for (const QString& a : near)
      if (!chosen.contains(a)) chosen.append(a);
  }
  AppLogger::debug(QStringLiteral("[cdn] %1 %2: random=%3 extraSeeds=%4 extraNear=%5")
                       .arg(provider.key, family)
                       .arg(random.size())
                       .arg(seeds.size())
                       .arg(near.size()));
  for (const QString& a : chosen) candidates.append(CdnCandidate{a, provider.key, isV6});
}

}  // namespace vosk

// ---------------------------------------------------------------------------------------------
// The run

namespace vosk {
namespace {

QString stackName(NetworkStack s) {
  switch (s) {
    case NetworkStack::v4Only: return QStringLiteral("v4Only");
    case NetworkStack::v6Only: return QStringLiteral("v6Only");
    case NetworkStack::dual: return QStringLiteral("dual");
    default: return QStringLiteral("unknown");
  }
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

QString winnerText(const std::optional<CdnPingResult>& w, double mbps) {
  if (!w) return QStringLiteral("null");
  return QStringLiteral("%1@%2 (%3 Mbps)").arg(w->candidate.ip, w->candidate.providerKey).arg(mbps * kNodeSpeedFactor, 0, 'f', 1);
}

QString entryText(const std::optional<OptimizedNodeEntry>& e) {
  if (!e) return QStringLiteral("null");
  return QStringLiteral("%1@%2(src#%3)").arg(e->ip, e->providerKey).arg(e->sourceNodeId);
}

}  // namespace

QString CdnOptimizer::phaseName(OptimizePhase p) {
  switch (p) {
    case OptimizePhase::idle: return QStringLiteral("idle");
    case OptimizePhase::fetchingData: return QStringLiteral("fetchingData");
    case OptimizePhase::pingTest: return QStringLiteral("pingTest");
    case OptimizePhase::speedTest: return QStringLiteral("speedTest");
    case OptimizePhase::done: return QStringLiteral("done");
  }
  return {};
}

QVariantMap CdnOptimizer::progressVariant() const {
  return {{QStringLiteral("phase"), phaseName(progress_.phase)},
          {QStringLiteral("done"), progress_.done},
          {QStringLiteral("total"), progress_.total},
          {QStringLiteral("bestMbps"), progress_.bestMbps}};
}

void CdnOptimizer::setProgress(OptimizePhase phase, int done, int total, double bestMbps) {
  const OptimizeProgress next{phase, done, total, bestMbps};
  if (next == progress_) return;
  progress_ = next;
  emit progressChanged();
}

void CdnOptimizer::setRunning(bool value) {
  if (running_ == value) return;
  running_ = value;
  emit runningChanged();
}

void CdnOptimizer::setCancelling(bool value) {
  if (cancelling_ == value) return;
  cancelling_ = value;
  emit cancellingChanged();
}

void CdnOptimizer::setCurrentCountry(std::optional<QString> country) {
  if (currentCountry_ == country) return;
  currentCountry_ = std::move(country);
  emit currentCountryChanged();
}

// Asks the current run to stop and returns at once; when idle it does nothing. The coroutines poll
// cancelRequested_, while cancelling_ is the state shown to listeners. A speed test under way is
// aborted directly, but a ping batch finishes before the flag is read.
void CdnOptimizer::cancel() {
  if (!running_) return;
  setCancelling(true);
  cancelRequested_ = true;
  if (abortSpeedTest_) abortSpeedTest_();
}

// Wraps one run; a second call during it completes without doing anything. Exceptions from runBody
// are logged and not passed on, so awaiting the task does not reveal a failure. Arguments are
// taken by value because the coroutine can outlast the caller's own.
QCoro::Task<void> CdnOptimizer::optimize(QString country, QList<ServerNode> nodes, NetworkStack localStack) {
  if (running_) co_return;
  QPointer<CdnOptimizer> self(this);
  setRunning(true);
  setCurrentCountry(country);
  cancelRequested_ = false;
  setProgress(OptimizePhase::fetchingData, 0, 0, 0.0);
  try {
    QCoro::Task<void> body = runBody(country, std::move(nodes), localStack);
    co_await std::move(body);
  } catch (...) {
    AppLogger::error(QStringLiteral("CDN optimize failed"), std::current_exception());
  }
  if (!self) co_return;
  setRunning(false);
  setCancelling(false);
  setCurrentCountry(std::nullopt);
}

// Returns true once providers_ can be used, false if the optimizer was destroyed meanwhile. A
// non-empty list no older than kProviderCacheMs needs no request. When a request fails, an older
// list still serves; with none, the failure is rethrown and reaches optimize's log. An empty reply
// is no cache hit, so the next run asks again.
QCoro::Task<bool> CdnOptimizer::loadProviders() {
  const qint64 now = clock_->monotonicMs();
  if (!providers_.isEmpty() && providersFetchedAt_ && now - *providersFetchedAt_ <= kProviderCacheMs) co_return true;
  QPointer<CdnOptimizer> self(this);
  std::exception_ptr failure;
  try {
    QCoro::Task<Json> fetch = api_->fetchIpRanges();
    const Json list = co_await std::move(fetch);
    if (!self) co_return false;
    // Parsing fills a separate list, so an exception halfway leaves the cached providers
    // untouched.
    QList<CdnProvider> parsed;
    for (const Json& p : list) parsed.append(CdnProvider::fromJson(p.is_object() ? p : Json::object()));
    providers_ = std::move(parsed);
    providersFetchedAt_ = clock_->monotonicMs();
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return false;
  if (providers_.isEmpty()) std::rethrow_exception(failure);
  AppLogger::warn(QStringLiteral("[cdn] ip-ranges refresh failed, using the cached providers"), failure);
  co_return true;
}

// Carries one run from sampling to storing. Every early return leaves the country's entry as it
// was: no matching provider, no candidate, no successful ping, no measurable speed, or a cancel
// before the speed tests.
QCoro::Task<void> CdnOptimizer::runBody(QString country, QList<ServerNode> nodes, NetworkStack localStack) {
  QPointer<CdnOptimizer> self(this);
  QSet<QString> wanted;
  for (const ServerNode& n : nodes)
    if (n.cdnProvider) wanted.insert(*n.cdnProvider);
  if (wanted.isEmpty()) co_return;

  QCoro::Task<bool> loading = loadProviders();
  const bool loaded = co_await std::move(loading);
  if (!loaded || !self) co_return;
  QList<CdnProvider> relevant;
  for (const CdnProvider& p : providers_)
    if (wanted.contains(p.key)) relevant.append(p);
  if (relevant.isEmpty()) co_return;
  for (const CdnProvider& p : relevant) {
    const qsizetype v6 = std::count_if(p.cidrs.begin(), p.cidrs.end(), [](const QString& c) { return c.contains(QLatin1Char(':')); });
    AppLogger::debug(QStringLiteral("[cdn] provider %1: v4cidrs=%2 v6cidrs=%3").arg(p.key).arg(p.cidrs.size() - v6).arg(v6));
  }

  const bool testV4 = hasV4(localStack) || localStack == NetworkStack::unknown;
  const bool testV6 = hasV6(localStack);
  const bool both = testV4 && testV6;
  AppLogger::debug(QStringLiteral("[cdn] optimize start: country=%1 localStack=%2 testV4=%3 testV6=%4")
                       .arg(country, stackName(localStack), boolText(testV4), boolText(testV6)));
  // Two tested families get 150 addresses each, a single one 300. share divides that among the
  // providers and rounds up: with both families and 4 providers, (150 + 3) / 4 = 38 each, 152 in
  // total.
  const int familyBudget = both ? 150 : 300;
  const int providerCount = int(relevant.size());
  const auto share = [&](bool tested) { return tested ? (familyBudget + providerCount - 1) / providerCount : 0; };
  const int v4Budget = share(testV4), v6Budget = share(testV6);

  const QMap<QString, QStringList> good = goodIpsFor(country);
  QList<CdnCandidate> candidates;
  for (const CdnProvider& p : relevant) {
    const QSet<QString> blocked(p.blockedIps.begin(), p.blockedIps.end());
    sampleProvider(p, false, v4Budget, blocked, good, candidates);
    sampleProvider(p, true, v6Budget, blocked, good, candidates);
  }
  const qsizetype v6Candidates = std::count_if(candidates.begin(), candidates.end(), [](const CdnCandidate& c) { return c.isV6; });
  const qsizetype v4Candidates = candidates.size() - v6Candidates;
  AppLogger::debug(QStringLiteral("[cdn] candidates: v4=%1 v6=%2").arg(v4Candidates).arg(v6Candidates));
  if (testV6 && v6Candidates == 0) AppLogger::warn(QStringLiteral("[cdn] v6 requested but 0 candidates — provider cidrs lack v6 ranges?"));
  if (candidates.isEmpty() || cancelRequested_) co_return;

  setProgress(OptimizePhase::pingTest, 0, int(candidates.size()), 0.0);
  QCoro::Task<QList<CdnPingResult>> pinging = pingAll(candidates);
  QList<CdnPingResult> pinged = co_await std::move(pinging);
  if (!self || cancelRequested_ || pinged.isEmpty()) co_return;

  QList<CdnPingResult> v4, v6;
  for (const CdnPingResult& r : pinged) (r.candidate.isV6 ? v6 : v4).append(r);
  const auto byLatency = [](const CdnPingResult& a, const CdnPingResult& b) { return a.latencyMs < b.latencyMs; };
  std::stable_sort(v4.begin(), v4.end(), byLatency);
  std::stable_sort(v6.begin(), v6.end(), byLatency);
  // At most ten addresses get a speed test either way: five per family with both, ten with one.
  const int topN = both ? 5 : 10;
  const QList<CdnPingResult> topV4 = v4.mid(0, topN), topV6 = v6.mid(0, topN);
  QString pingLine = QStringLiteral("[cdn] pinged: v4 ok=%1/%2 v6 ok=%3/%4").arg(v4.size()).arg(v4Candidates).arg(v6.size()).arg(v6Candidates);
  if (!v4.isEmpty()) pingLine += QStringLiteral(" bestV4=%1ms").arg(v4.first().latencyMs);
  if (!v6.isEmpty()) pingLine += QStringLiteral(" bestV6=%1ms").arg(v6.first().latencyMs);
  AppLogger::debug(pingLine);
  if (testV6 && v6Candidates > 0 && v6.isEmpty())
    AppLogger::warn(QStringLiteral("[cdn] all %1 v6 candidates failed tcp ping").arg(v6Candidates));

  const QList<CdnPingResult> queue = topV4 + topV6;
  if (queue.isEmpty()) co_return;
  setProgress(OptimizePhase::speedTest, 0, int(queue.size()), 0.0);
  // These hold unscaled speeds; kNodeSpeedFactor is applied wherever a speed is compared with the
  // limit, shown, stored or reported.
  double bestV4 = 0.0, bestV6 = 0.0;
  std::optional<CdnPingResult> winV4, winV6;
  const QString urlOverride = BuildSettings::string(QString::fromLatin1(kSpeedTestUrlSetting));
  for (qsizetype i = 0; i < queue.size(); ++i) {
    // A cancel at this stage only ends the testing: winners found so far are still stored and
    // reported below.
    if (cancelRequested_) break;
    // A family is finished when it has no addresses or its best scaled speed reaches
    // kGoodEnoughMbps. The rest of its queue is then skipped while the other family goes on.
    const bool v4Finished = topV4.isEmpty() || bestV4 * kNodeSpeedFactor >= kGoodEnoughMbps;
    const bool v6Finished = topV6.isEmpty() || bestV6 * kNodeSpeedFactor >= kGoodEnoughMbps;
    if (v4Finished && v6Finished) break;
    const CdnPingResult& r = queue[i];
    if (r.candidate.isV6 ? v6Finished : v4Finished) continue;
    setProgress(OptimizePhase::speedTest, int(i + 1), int(queue.size()), std::max(bestV4, bestV6) * kNodeSpeedFactor);
    QString url = urlOverride;
    // A configured URL replaces the provider's own. If neither gives one, speedTest returns 0 and
    // the address cannot win.
    if (url.isEmpty())
      for (const CdnProvider& p : relevant)
        if (p.key == r.candidate.providerKey) {
          url = p.speedTestUrl;
          break;
        }
    QCoro::Task<double> testing = speedTest(r.candidate.ip, url);
    const double mbps = co_await std::move(testing);
    if (!self) co_return;
    double& best = r.candidate.isV6 ? bestV6 : bestV4;
    // Strictly greater, from a start of 0: an address that measures 0 never wins, and on a tie the
    // earlier one stays, whose latency was lower or equal.
    if (mbps > best) {
      best = mbps;
      (r.candidate.isV6 ? winV6 : winV4) = r;
    }
  }
  AppLogger::debug(QStringLiteral("[cdn] speed winners: v4=%1 v6=%2").arg(winnerText(winV4, bestV4), winnerText(winV6, bestV6)));
  if (!cancelRequested_) {
    if (!topV4.isEmpty() && !winV4) AppLogger::warn(QStringLiteral("[cdn] %1 v4 top candidates all speed-tested 0").arg(topV4.size()));
    if (!topV6.isEmpty() && !winV6) AppLogger::warn(QStringLiteral("[cdn] %1 v6 top candidates all speed-tested 0").arg(topV6.size()));
  }
  if (!winV4 && !winV6) co_return;

  // Read after the waits, so a family that dropFamily removed during the run is not brought back.
  const std::optional<OptimizedNodeSet> existing = entryFor(country);
  // Gives the family's new entry. Without a winner, or without a sealed node of the winner's
  // provider, the earlier entry is kept, so measuring one family does not erase the other. The
  // first match in list order becomes the source that pruneEntries later looks for.
  const auto family = [&](const std::optional<CdnPingResult>& win, bool isV6, double best) -> std::optional<OptimizedNodeEntry> {
    const std::optional<OptimizedNodeEntry> kept = existing ? existing->family(isV6) : std::nullopt;
    if (!win) return kept;
    const ServerNode* source = nullptr;
    for (const ServerNode& n : nodes)
      if (n.cdnProvider == win->candidate.providerKey && n.isSealed()) {
        source = &n;
        break;
      }
    if (!source) {
      AppLogger::warn(QStringLiteral("[cdn] %1 winner provider=%2 has no sealed node in %3 — dropping family")
                          .arg(isV6 ? QStringLiteral("v6") : QStringLiteral("v4"), win->candidate.providerKey, country));
      return kept;
    }
    OptimizedNodeEntry e;
    e.sourceNodeId = source->id;
    e.providerKey = win->candidate.providerKey;
    e.ip = win->candidate.ip;
    e.speedMbps = best * kNodeSpeedFactor;
    return e;
  };
  OptimizedNodeSet set;
  set.country = country;
  set.v4 = family(winV4, false, bestV4);
  set.v6 = family(winV6, true, bestV6);
  if (!set.hasFamily()) co_return;
  set.testedAtMs = clock_->nowMs();
  putEntry(country, set);
  saveEntries();
  // The complete sorted ping lists go in, not just the speed-tested tops, so addresses that were
  // merely quick to connect are remembered too.
  saveGoodIps(country, v4, v6, winV4, winV6);
  reportSuccess(country, localStack, winV4, winV6, bestV4, bestV6);
  const double speed = std::max(set.v4 ? set.v4->speedMbps.value_or(0) : 0.0, set.v6 ? set.v6->speedMbps.value_or(0) : 0.0);
  AppLogger::debug(QStringLiteral("[cdn] optimize done: country=%1 v4=%2 v6=%3 speed=%4 Mbps")
                       .arg(country, entryText(set.v4), entryText(set.v6))
                       .arg(speed, 0, 'f', 1));
  setProgress(OptimizePhase::done, 0, 0, speed);
}

// Pings in groups of kPingBatch and returns the successes in candidate order. A cancel is noticed
// between groups and yields the results gathered so far.
QCoro::Task<QList<CdnPingResult>> CdnOptimizer::pingAll(QList<CdnCandidate> candidates) {
  QPointer<CdnOptimizer> self(this);
  QList<CdnPingResult> results;
  const qsizetype count = candidates.size();
  for (qsizetype offset = 0; offset < count && !cancelRequested_; offset += kPingBatch) {
    std::vector<QCoro::Task<std::optional<CdnPingResult>>> batch;
    // A QCoro task starts when it is created, so filling the vector puts the whole batch in
    // flight. Awaiting the tasks in turn then costs about one timeout at worst, not one per
    // address.
    for (qsizetype i = offset; i < std::min(count, offset + kPingBatch); ++i) batch.push_back(tcpPing(candidates[i]));
    for (auto& task : batch) {
      const std::optional<CdnPingResult> r = co_await std::move(task);
      if (r) results.append(*r);
    }
    if (!self) co_return results;
    setProgress(OptimizePhase::pingTest, int(std::min(offset + kPingBatch, count)), int(count), 0.0);
  }
  co_return results;
}

// Uses the time a TCP connect takes as the latency. A failed or late connect gives nullopt, which
// pingAll leaves out.
QCoro::Task<std::optional<CdnPingResult>> CdnOptimizer::tcpPing(CdnCandidate candidate) {
  const auto port = quint16(BuildSettings::integer(QString::fromLatin1(kPingPortSetting), 443));
  QTcpSocket socket;
  QElapsedTimer watch;
  watch.start();
  QCoro::Task<bool> connecting = CdnSpeedTest::connectWithin(&socket, candidate.ip, port, *clock_, kPingTimeoutMs);
  const bool ok = co_await std::move(connecting);
  // Taken before abort, so that closing the socket is not counted.
  const qint64 elapsed = watch.elapsed();
  socket.abort();
  if (!ok) co_return std::nullopt;
  co_return CdnPingResult{candidate, int(elapsed)};
}

// Returns one address's unscaled speed, or 0 at once without a URL or after a cancel.
// abortSpeedTest_ lets cancel reach the running test and is cleared afterwards.
QCoro::Task<double> CdnOptimizer::speedTest(QString address, QString url) {
  if (url.isEmpty() || cancelRequested_) co_return 0.0;
  QPointer<CdnOptimizer> self(this);
  // The optimizer is the parent, so destroying it deletes the test too; guard then turns null and
  // neither the abort callback nor deleteLater touches it.
  auto* test = new CdnSpeedTest(*clock_, this);
  QPointer<CdnSpeedTest> guard(test);
  abortSpeedTest_ = [guard] {
    if (guard) guard->abort();
  };
  std::function<bool()> cancelled = [self] { return !self || self->cancelRequested_; };
  QCoro::Task<double> running = test->run(address, url, std::move(cancelled));
  const double mbps = co_await std::move(running);
  if (self) self->abortSpeedTest_ = nullptr;
  if (guard) guard->deleteLater();
  co_return mbps;
}

}  // namespace vosk
