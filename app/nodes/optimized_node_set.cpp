/*
 * Builds the node copies that dial an optimized address and moves a country's result to and from
 * JSON. copyOf() joins one family's entry with its source node under an id derived from the
 * country. Reading is strict: the small readers report a missing or mistyped field, and fromJson()
 * then gives up the whole set instead of keeping half of it.
 */
#include "app/nodes/optimized_node_set.h"

#include "app/foundation/text_lookup.h"
#include "app/service/models/server_node.h"

#include <nlohmann/json.hpp>

namespace vosk {
namespace {

using nlohmann::json;

// Treats a null value like a missing key. The pointer leads into `object` and lives no longer than
// it.
const json* member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<QString> stringAt(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}

// A speed: missing or null is "not known"; anything but a number fails the whole set.
bool readSpeed(const json& object, const char* key, std::optional<double>* out) {
  const json* v = member(object, key);
  // `out` stays as the caller set it, here an empty optional, so an unknown speed never turns into
  // 0.
  if (!v) return true;
  if (!v->is_number()) return false;
  *out = v->get<double>();
  return true;
}

// Missing or null fails here, unlike for a speed, and so does a number written as 5.0, because the
// parser keeps that as a float.
bool readInteger(const json& object, const char* key, qint64* out) {
  const json* v = member(object, key);
  if (!v || !v->is_number_integer()) return false;
  *out = v->get<qint64>();
  return true;
}

// nullopt: unreadable; an empty optional inside: the family is absent.
std::optional<std::optional<OptimizedNodeEntry>> readFamily(const json& set, const char* key) {
  const json* v = member(set, key);
  if (!v) return std::optional<OptimizedNodeEntry>();
  if (!v->is_object()) return std::nullopt;
  OptimizedNodeEntry e;
  const auto provider = stringAt(*v, "provider_key");
  const auto ip = stringAt(*v, "ip");
  if (!readInteger(*v, "source_node_id", &e.sourceNodeId) || !provider || !ip) return std::nullopt;
  if (!readSpeed(*v, "speed_mbps", &e.speedMbps)) return std::nullopt;
  e.providerKey = *provider;
  e.ip = *ip;
  return std::optional<OptimizedNodeEntry>(e);
}

json familyJson(const OptimizedNodeEntry& e) {
  json out = {{"source_node_id", e.sourceNodeId}, {"provider_key", e.providerKey.toStdString()}, {"ip", e.ip.toStdString()}};
  if (e.speedMbps) out["speed_mbps"] = *e.speedMbps;
  return out;
}

}  // namespace

qint64 OptimizedNodeSet::nodeId(const QString& country, bool isV6) {
  qint64 h = 0;
  // The mask after each character keeps h within 31 bits. "US" gives 85 * 31 + 83 = 2718, thus the
  // ids -5437 for IPv4 and -5438 for IPv6.
  for (const QChar u : country) h = (h * 31 + u.unicode()) & 0x7FFFFFFF;
  return isV6 ? -(2 * h + 2) : -(2 * h + 1);
}

ServerNode OptimizedNodeSet::copyOf(const ServerNode& source, bool isV6, bool bothFamilies) const {
  const OptimizedNodeEntry& entry = *family(isV6);
  // What is not set below comes from the source, its sealed data included. The ingress flags are
  // both overwritten, so a copy has exactly one family even when its source has two.
  ServerNode copy = source;
  copy.id = nodeId(country, isV6);
  QString key = QStringLiteral("nodes.optimize.displayName");
  if (bothFamilies) key += isV6 ? QStringLiteral(".v6") : QStringLiteral(".v4");
  copy.name = TextLookup::text(key, {{QStringLiteral("code"), ServerNode::countryCode(source)}});
  copy.country = country;
  copy.ingressV4 = !isV6;
  copy.ingressV6 = isV6;
  copy.cdnProvider = entry.providerKey;
  copy.sourceNodeId = source.id;
  copy.addressOverride = entry.ip;
  return copy;
}

json OptimizedNodeSet::toJson() const {
  json out = {{"country", country.toStdString()}};
  // An absent family gets no key, and readFamily() reads that back as absent.
  if (v4) out["v4"] = familyJson(*v4);
  if (v6) out["v6"] = familyJson(*v6);
  out["tested_at"] = testedAtMs;
  return out;
}

std::optional<OptimizedNodeSet> OptimizedNodeSet::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  OptimizedNodeSet set;
  const auto country = stringAt(value, "country");
  if (!country || !readInteger(value, "tested_at", &set.testedAtMs)) return std::nullopt;
  set.country = *country;

  // A key holding null still marks the current form: with "v4": null the set is read as one
  // without IPv4.
  if (value.contains("v4") || value.contains("v6")) {
    const auto v4 = readFamily(value, "v4");
    const auto v6 = readFamily(value, "v6");
    if (!v4 || !v6) return std::nullopt;
    set.v4 = *v4;
    set.v6 = *v6;
    return set;
  }

  // The flat form of older versions: one source and provider for at most one family.
  OptimizedNodeEntry base;
  const auto provider = stringAt(value, "cdn_provider_key");
  if (!readInteger(value, "source_node_id", &base.sourceNodeId) || !provider) return std::nullopt;
  base.providerKey = *provider;
  std::optional<double> speedV4, speedPlain, speedV6;
  // All three speeds must be readable, even those whose address is not used below.
  if (!readSpeed(value, "speed_mbps_v4", &speedV4) || !readSpeed(value, "speed_mbps", &speedPlain) ||
      !readSpeed(value, "speed_mbps_v6", &speedV6))
    return std::nullopt;
  // The first address found wins, in the order v4, plain, v6, and the plain one counts as IPv4.
  // With none of them the set comes back without a family.
  if (const auto ip = stringAt(value, "optimized_ip_v4")) {
    OptimizedNodeEntry e = base;
    e.ip = *ip;
    e.speedMbps = speedV4;
    set.v4 = e;
  } else if (const auto plain = stringAt(value, "optimized_ip")) {
    OptimizedNodeEntry e = base;
    e.ip = *plain;
    e.speedMbps = speedPlain;
    set.v4 = e;
  } else if (const auto ip6 = stringAt(value, "optimized_ip_v6")) {
    OptimizedNodeEntry e = base;
    e.ip = *ip6;
    e.speedMbps = speedV6;
    set.v6 = e;
  }
  return set;
}

}  // namespace vosk
