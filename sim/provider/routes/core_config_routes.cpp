/*
 * Answers the base-configuration and rule-set requests from the members of this object, which the
 * constructor fills with demo data. The handlers hold the object's address and read the members at
 * each request, so a change made by a test shows in the next reply. The manifest and the download
 * draw on the same bytes, which lets a client check one against the other unless an override makes
 * them differ.
 */
#include "sim/provider/routes/core_config_routes.h"

#include "sim/provider/provider_server.h"

#include <QCryptographicHash>

namespace vosk::sim {

namespace {
using ordered_json = nlohmann::ordered_json;

// A small, sound base configuration: the client completes inbounds, the node and the log.
ordered_json demoBase(const char* strategy) {
  // The strategy is pasted into the text before parsing, so it must hold no quote or backslash;
  // text that is not valid JSON makes parse throw.
  return ordered_json::parse(std::string(R"({"dns":{"servers":[{"tag":"dns-remote","address":"https://1.1.1.1/dns-query","detour":"proxy"},)"
                                         R"({"tag":"local-doh","address":"https://9.9.9.9/dns-query","detour":"direct"}],"final":"dns-remote","strategy":")") +
                             strategy +
                             R"("},"outbounds":[{"type":"direct","tag":"direct"}],"route":{"rules":[{"action":"sniff"},{"protocol":"dns","action":"hijack-dns"},{"ip_is_private":true,"outbound":"direct"}]}})");
}
}  // namespace

QByteArray CoreConfigRoutes::demoRuleSet(const QString& tag) {
  // Four header bytes (S, R, S, 0x01) come before the JSON text. The tag goes into the rule,
  // geosite-cn giving geosite-cn.example, so each tag gets different bytes and a different hash.
  return QByteArray("SRS\x01", 4) + QByteArray(R"({"version":1,"rules":[{"domain_suffix":[")") + tag.toUtf8() +
         QByteArray(R"(.example"]}]})");
}

CoreConfigRoutes::CoreConfigRoutes(ProviderServer& server) {
  configs = ordered_json::object();
  configs["cn"] = {{"dual", demoBase("prefer_ipv4")}, {"v4", demoBase("ipv4_only")}};
  // Only global has a v6 entry; a client that wants v6 for cn finds none.
  configs["global"] = {{"dual", demoBase("prefer_ipv4")}, {"v4", demoBase("ipv4_only")}, {"v6", demoBase("prefer_ipv6")}};
  for (const char* tag : {"geosite-cn", "geoip-cn"}) setRuleSet(QString::fromLatin1(tag), demoRuleSet(QString::fromLatin1(tag)));

  server.route(QString::fromLatin1(kFetchPath), [this](RouteContext&) {
    return RouteReply::data(nlohmann::json{{"configs", configs}, {"updated_at", 1767225600}});
  });
  server.route(QString::fromLatin1(kManifestPath), [this](RouteContext&) {
    nlohmann::json list = nlohmann::json::array();
    // The map is walked in key order, so the demo manifest lists geoip-cn before geosite-cn
    // whatever the order of insertion.
    for (auto it = ruleSets_.cbegin(); it != ruleSets_.cend(); ++it) {
      // An override replaces the hash alone. The size and the download still follow the real
      // bytes, which gives the client a mismatch to detect.
      const QString hash = manifestHashOverride.value(
          it.key(), QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex()));
      list.push_back({{"tag", it.key().toStdString()}, {"sha256", hash.toStdString()}, {"size", it.value().size()}});
    }
    return RouteReply::data(list);
  });
  server.route(QString::fromLatin1(kDownloadPath), [this](RouteContext& ctx) {
    // A missing tag or one that is not text becomes an empty string and goes through the same
    // lookups as any other tag.
    const QString tag = ctx.body.is_object() && ctx.body.contains("tag") && ctx.body["tag"].is_string()
                            ? QString::fromStdString(ctx.body["tag"].get<std::string>())
                            : QString();
    // Checked before the rule sets, so an override also answers for a tag that has none. Its text
    // is sent as it is, without the base64 step used below.
    if (contentOverride.contains(tag))
      return RouteReply::data({{"tag", tag.toStdString()}, {"content", contentOverride.value(tag).toStdString()}});
    if (!ruleSets_.contains(tag)) return RouteReply::error(QStringLiteral("APP_RULE_SET_NOT_FOUND"), QStringLiteral("no such rule set"), 404);
    return RouteReply::data({{"tag", tag.toStdString()}, {"content", ruleSets_.value(tag).toBase64().toStdString()}});
  });
}

void CoreConfigRoutes::setRuleSet(const QString& tag, const QByteArray& bytes) { ruleSets_.insert(tag, bytes); }
void CoreConfigRoutes::removeRuleSet(const QString& tag) { ruleSets_.remove(tag); }

}  // namespace vosk::sim
