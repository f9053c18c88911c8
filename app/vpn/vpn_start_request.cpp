/*
 * Merges a base configuration with one connect attempt's values into the JSON text the core starts
 * with. toCoreConfig() drives it: it parses the base, replaces the log and inbounds, repairs the
 * DNS section, puts the sealed outbound first and then edits the route. The route steps depend on
 * their order, because each insertion shifts the rules placed before it. A section of the wrong
 * type either throws CoreConfigError, as for outbounds and route, or is replaced or skipped, as
 * for DNS. The request itself is not changed.
 */
#include "app/vpn/vpn_start_request.h"

#include "app/foundation/app_logger.h"
#include "app/vpn/core_config_rules.h"
#include "app/vpn/core_paths.h"

#include <set>

namespace vosk {

using ojson = nlohmann::ordered_json;

namespace {
std::string str(const QString& s) { return s.toStdString(); }

ojson stringArray(const QStringList& list, const char* suffix = "") {
  ojson array = ojson::array();
  for (const QString& s : list) array.push_back(str(s) + suffix);
  return array;
}

// The list under key, created when absent; throws when present but not a list.
ojson& listAt(ojson& object, const char* key, const char* where) {
  auto it = object.find(key);
  if (it == object.end()) {
    object[key] = ojson::array();
    return object[key];
  }
  if (!it->is_array()) throw CoreConfigError(QStringLiteral("%1.%2 is not a list").arg(QLatin1String(where), QLatin1String(key)));
  return *it;
}

// A missing key, a value that is not a string and a blank string all come back empty, so callers
// need a single isEmpty() test.
QString trimmedString(const ojson& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>()).trimmed();
}

ojson sealedOutbound(const VpnStartRequest& r) {
  const ojson sealed = r.sealed.is_object() ? ojson(r.sealed) : ojson::object();
  ojson out = ojson::object();
  out["type"] = "sealed";
  out["tag"] = "proxy";
  // An optimized copy has a negative serverId, so its source node is sent instead: serverId -5
  // with nodeId 42 gives 42.
  out["node_id"] = r.nodeId.value_or(r.serverId);
  auto v = sealed.find("v");
  // Absent or null v becomes 1, while e and c become empty strings unless they are strings, so the
  // three keys are present in the outbound whatever the payload holds.
  out["v"] = (v == sealed.end() || v->is_null()) ? ojson(1) : *v;
  auto e = sealed.find("e");
  out["e"] = (e != sealed.end() && e->is_string()) ? *e : ojson("");
  auto c = sealed.find("c");
  out["c"] = (c != sealed.end() && c->is_string()) ? *c : ojson("");
  if (r.addressOverride) out["address_override"] = str(*r.addressOverride);
  return out;
}

// Drops local rule sets whose file the core would not find, and the rules that need only them.
void dropMissingRuleSets(ojson& doc, ojson& route, const QString& baseDir) {
  auto ruleSets = route.find("rule_set");
  if (ruleSets == route.end() || !ruleSets->is_array() || ruleSets->empty()) return;
  ojson kept = ojson::array();
  std::set<std::string> dropped;
  for (auto& set : *ruleSets) {
    if (!set.is_object()) continue;
    const QString tag = trimmedString(set, "tag");
    if (tag.isEmpty()) continue;
    // Comparing JSON values, not asking for a string, keeps a type that is a number or an object
    // from throwing; it simply does not match.
    if (set.value("type", ojson()) == ojson("local")) {
      const QString path = trimmedString(set, "path");
      if (path.isEmpty()) {
        dropped.insert(str(tag));
        continue;
      }
      // The core reads rule sets only from its own folder: a path that names another folder
      // (absolute, drive, separator, "..") is refused rather than looked up.
      if (CorePaths::isAbsolute(path) || !CorePaths::isPlainName(path)) {
        AppLogger::warn(QStringLiteral("rule_set: %1 path %2 is not a file name in the base folder, dropping").arg(tag, path));
        dropped.insert(str(tag));
        continue;
      }
      const QString lookedAt = CorePaths::join(baseDir, path);
      if (!CorePaths::exists(lookedAt)) {
        AppLogger::warn(QStringLiteral("rule_set: %1 missing at %2, dropping").arg(tag, lookedAt));
        dropped.insert(str(tag));
        continue;
      }
    }
    kept.push_back(std::move(set));
  }
  // An emptied list is removed along with its key. Erasing can move the members of route, so
  // "rules" is looked up only after this step.
  if (kept.empty()) route.erase("rule_set");
  else *ruleSets = std::move(kept);
  if (dropped.empty()) return;
  if (auto rules = route.find("rules"); rules != route.end() && rules->is_array())
    CoreConfigRules::pruneRules(*rules, dropped, false);
  if (auto dns = doc.find("dns"); dns != doc.end() && dns->is_object())
    if (auto rules = dns->find("rules"); rules != dns->end() && rules->is_array())
      CoreConfigRules::pruneRules(*rules, dropped, false);
}

void injectUserDirectDomains(ojson& doc, ojson& route, const QStringList& domains) {
  auto dns = doc.find("dns");
  ojson* servers = nullptr;
  if (dns != doc.end() && dns->is_object())
    if (auto it = dns->find("servers"); it != dns->end() && it->is_array()) servers = &*it;
  if (!servers) {
    AppLogger::warn(QStringLiteral("direct domains: no usable DNS server, skipping %1 entries").arg(domains.size()));
    return;
  }
  QString chosen;
  QString firstDoh;
  QString firstAny;
  // Picks the resolver for the user's domains: local-udp wins wherever it stands, then local-doh,
  // then the first tagged server that is not fakeip. With the tags dns-remote and local-doh, in
  // that order, the choice is local-doh.
  for (const auto& server : *servers) {
    if (!server.is_object()) continue;
    const QString tag = trimmedString(server, "tag");
    if (tag.isEmpty() || server.value("type", ojson()) == ojson("fakeip")) continue;
    if (tag == QLatin1String("local-udp")) {
      chosen = tag;
      break;
    }
    if (firstDoh.isEmpty() && tag == QLatin1String("local-doh")) firstDoh = tag;
    if (firstAny.isEmpty()) firstAny = tag;
  }
  if (chosen.isEmpty()) chosen = firstDoh.isEmpty() ? firstAny : firstDoh;
  if (chosen.isEmpty()) {
    chosen = QStringLiteral("vosk-direct-dns");
    servers->push_back(ojson{{"tag", "vosk-direct-dns"}, {"type", "local"}});
  }
  const ojson suffixes = stringArray(domains);
  // Adding "rules" can move the other members of dns, as ordered_json keeps them in a vector, so
  // servers must not be used from here on; chosen is a copy and stays valid.
  ojson& dnsRules = listAt(*dns, "rules", "dns");
  dnsRules.insert(dnsRules.begin(), ojson{{"domain_suffix", suffixes}, {"action", "route"}, {"server", str(chosen)}});

  ojson& routeRules = listAt(route, "rules", "route");
  // The new rule goes right after the last sniff or hijack-dns rule, so those still run before it.
  // For the actions route, sniff, hijack-dns, route the position becomes 3; with neither present
  // it stays 0, the front.
  std::size_t position = 0;
  for (std::size_t i = 0; i < routeRules.size(); ++i) {
    const auto& rule = routeRules[i];
    if (!rule.is_object()) continue;
    const auto action = rule.value("action", ojson());
    if (action == ojson("sniff") || action == ojson("hijack-dns")) position = i + 1;
  }
  routeRules.insert(routeRules.begin() + static_cast<std::ptrdiff_t>(position),
                    ojson{{"domain_suffix", suffixes}, {"action", "route"}, {"outbound", "direct"}});
  AppLogger::info(QStringLiteral("direct domains: injected %1 suffixes via %2").arg(domains.size()).arg(chosen));
}
}  // namespace

ojson VpnStartRequest::mixedInbound() const {
  // Listening on the loopback address keeps the proxy port reachable from this machine only.
  return ojson{{"type", "mixed"}, {"tag", "mixed-in"}, {"listen", "127.0.0.1"}, {"listen_port", mixedPort}};
}

ojson VpnStartRequest::tunInbound() const {
  ojson in = ojson::object();
  in["type"] = "tun";
  in["tag"] = "tun-in";
  in["auto_route"] = true;
  in["endpoint_independent_nat"] = true;
  ojson address = ojson::array({"172.19.0.1/30"});
  if (ipv6) address.push_back("fdfe:dcba:9876::1/126");
  in["address"] = std::move(address);
  in["stack"] = str(tunSettings.stack.value_or(QStringLiteral("mixed")));
  in["strict_route"] = tunSettings.strictRoute.value_or(true);
  // Left out when unset, so that the core applies its own default; stack and strict_route are
  // written in any case.
  if (tunSettings.mtu) in["mtu"] = *tunSettings.mtu;
  in["interface_name"] = "VoskVPN";
  return in;
}

std::string VpnStartRequest::toCoreConfig(const std::optional<QString>& baseDir) const {
  ojson doc = CoreConfigRules::parseObject(str(baseConfigJson));
  doc.erase("vosk_client");

  // The base's own log section is replaced either way; the file log needs both the set-up folder
  // and the option.
  if (baseDir && coreFileLog)
    doc["log"] = ojson{{"level", "info"}, {"output", "core.log"}, {"timestamp", true}};
  else
    doc["log"] = ojson{{"disabled", true}};

  {
    auto dns = doc.find("dns");
    const bool usable = dns != doc.end() && dns->is_object() && dns->contains("servers") &&
                        (*dns)["servers"].is_array() && !(*dns)["servers"].empty();
    if (!usable) {
      doc["dns"] = ojson{{"servers", ojson::array({ojson{{"tag", "dns-remote"}, {"address", "1.1.1.1"}, {"detour", "proxy"}}})},
                         {"final", "dns-remote"},
                         {"strategy", "ipv4_only"},
                         {"independent_cache", true}};
    }
    // Overrides whatever strategy the base asks for when the tunnel has no IPv6 address; with ipv6
    // set, the existing strategy stays.
    if (!ipv6) doc["dns"]["strategy"] = "ipv4_only";
  }

  doc["inbounds"] = ojson::array({tunnelMode == TunnelMode::tun ? tunInbound() : mixedInbound()});

  {
    // The sealed outbound leads the list and the base's entries follow in their order. The type
    // check comes before any entry is moved out of the base.
    ojson outbounds = ojson::array({sealedOutbound(*this)});
    auto base = doc.find("outbounds");
    if (base != doc.end()) {
      if (!base->is_array()) throw CoreConfigError(QStringLiteral("outbounds is not a list"));
      for (auto& o : *base) outbounds.push_back(std::move(o));
    }
    doc["outbounds"] = std::move(outbounds);
  }

  auto routeIt = doc.find("route");
  if (routeIt == doc.end()) {
    doc["route"] = ojson::object();
    routeIt = doc.find("route");
  } else if (!routeIt->is_object()) {
    throw CoreConfigError(QStringLiteral("route is not an object"));
  }
  // This reference points into doc, whose members sit in a vector: adding or erasing a top-level
  // key after this line would leave it dangling. The steps below only look up members of doc.
  ojson& route = *routeIt;
  route["final"] = "proxy";
  route["auto_detect_interface"] = true;

  if (baseDir) dropMissingRuleSets(doc, route, *baseDir);

  if (!directIps.isEmpty() || !directDomains.isEmpty()) {
    // Fields of different kinds in one rule may combine, so addresses and domains share this
    // single rule; it goes to the front, ahead of the base's rules.
    ojson rule = ojson::object();
    rule["outbound"] = "direct";
    if (!directIps.isEmpty()) rule["ip_cidr"] = stringArray(directIps, "/32");
    if (!directDomains.isEmpty()) rule["domain"] = stringArray(directDomains);
    ojson& rules = listAt(route, "rules", "route");
    rules.insert(rules.begin(), std::move(rule));
  }

  // Runs after the rule above is in place, so the position it works out already counts that rule.
  if (!userDirectDomains.isEmpty()) injectUserDirectDomains(doc, route, userDirectDomains);

  // Writes compact text on one line, keeps non-ASCII characters as they are and substitutes
  // invalid UTF-8, where the default handler would throw.
  std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  AppLogger::info(QStringLiteral("merged config ready (%1 bytes, mode=%2)")
                      .arg(text.size())
                      .arg(enumValueName(tunnelMode)));
  return text;
}

}  // namespace vosk
