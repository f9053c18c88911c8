#include "app/nodes/cdn_optimizer.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/nodes/cdn_api.h"
#include "app/nodes/cdn_provider.h"
#include "app/nodes/cdn_range_policy.h"
#include "app/nodes/cdn_sampler.h"
#include "app/nodes/ipv6.h"
#include "app/service/models/server_node.h"

#include <QPointer>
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

void CdnOptimizer::saveGoodIps(const QString& country, const QList<CdnPingResult>& v4Pings,
                               const QList<CdnPingResult>& v6Pings, const std::optional<CdnPingResult>& v4Winner,
                               const std::optional<CdnPingResult>& v6Winner) {
  QMap<QString, QStringList> map = goodIpsFor(country);
  for (const bool isV6 : {false, true}) {
    QMap<QString, QStringList> fresh;
    const auto add = [&](const CdnCandidate& c) {
      fresh[familyKey(c.providerKey, isV6)].append(isV6 ? Ipv6::canonical(c.ip) : c.ip);
    };
    const auto& winner = isV6 ? v6Winner : v4Winner;
    if (winner) add(winner->candidate);
    const QList<CdnPingResult>& pings = isV6 ? v6Pings : v4Pings;
    for (qsizetype i = 0; i < pings.size() && i < 10; ++i) add(pings[i].candidate);
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
      QStringList merged;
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
      if (kept.size() < k.value().size()) changed = true;
      if (!kept.empty()) countryValue[k.key()] = std::move(kept);
    }
    if (!countryValue.empty()) out[c.key()] = std::move(countryValue);
  }
  if (changed) writeLater(storage_, kGoodIpsKey, std::move(out));
}

void CdnOptimizer::onOptimizedNodeFailed(const QString& country, const std::optional<QString>& address, bool isV6,
                                         const std::optional<QString>& providerKey) {
  if (address) forgetGoodIp(*address);
  dropFamily(country, isV6);
  if (address && providerKey) reportFailure(country, *address, isV6, *providerKey);
}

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
  auto send = [](CdnApi* api, Json b, QPointer<CdnOptimizer> self) -> QCoro::Task<void> {
    try {
      co_await api->report(std::move(b));
    } catch (...) {
    }
    if (self) --self->pendingReports_;
  };
  detachTask(send(api_, std::move(body), QPointer<CdnOptimizer>(this)), QStringLiteral("cdn report"));
}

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

  QSet<QString> seedExclusion;
  for (const QString& b : blocked) seedExclusion.insert(isV6 ? Ipv6::canonical(b) : b);
  QStringList seeds;
  for (const QString& a : goodIps.value(familyKey(provider.key, isV6)))
    if (!seedExclusion.contains(a) && CdnRangePolicy::acceptsAddress(a, isV6)) seeds.append(a);

  QStringList near;
  if (!seeds.isEmpty()) {
    for (const QString& a : seeds)
      if (!chosen.contains(a)) chosen.append(a);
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
