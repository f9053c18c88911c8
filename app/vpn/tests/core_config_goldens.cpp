/*
 * Makes the requests behind the golden documents and runs them through the configuration builder.
 * Each case joins a name, a function that makes its request, the rule-set files to put on disk and
 * the choice of passing a base folder or not. Building a case fills a temporary folder, makes the
 * request and converts it, while the same name leads to the expected file, so renaming a case
 * means renaming that file too. The requests use fixed values because the results are compared
 * byte for byte.
 */
#include "app/vpn/tests/core_config_goldens.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/vpn/core_config_rules.h"

namespace vosk::test {
namespace {

nlohmann::json sealedPayload() { return {{"v", 1}, {"c", "sim-seal-key-1"}, {"e", "eyJob3N0IjoiMTI3LjAuMC4xIn0="}}; }

}  // namespace

const QStringList kAllRuleSets{"geosite-cn.srs", "geoip-cn.srs", "geosite-category-ads.srs"};

QString builtInBase(const char* region, const char* stack) {
  QFile f(QStringLiteral(":/assets/core_config/%1/%2.json").arg(QLatin1String(region), QLatin1String(stack)));
  // The bases are read from Qt's compiled-in resources. An unknown region or stack gives an empty
  // string and no error, so a caller that needs a base has to check for that.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// All the cases start from this request and change only what they are about, so a new value here
// alters every golden document that carries it.
VpnStartRequest goldenBaseRequest(const QString& base) {
  VpnStartRequest r;
  r.serverId = 7;
  r.name = QStringLiteral("Tokyo 1");
  r.sealed = sealedPayload();
  r.baseConfigJson = base;
  r.directIps = {QStringLiteral("198.51.100.4")};
  r.directDomains = {QStringLiteral("relay.example.net"), QStringLiteral("api.example.com"),
                     QStringLiteral("echo-a.example.org"), QStringLiteral("echo-b.example.org")};
  return r;
}

std::vector<GoldenCase> goldenCases() {
  return {
      {"cn_dual_tun_smart_user_domains",
       [] {
         auto r = goldenBaseRequest(builtInBase("cn", "dual"));
         r.ipv6 = true;
         r.userDirectDomains = {QStringLiteral("bank.example.cn"), QStringLiteral("school.example.org")};
         return r;
       },
       kAllRuleSets},
      {"cn_v4_system_proxy_global_routing",
       [] {
         // The smart-only sets are stripped before the request is made, because the builder works
         // on whatever base text it is given.
         auto r = goldenBaseRequest(CoreConfigRules::stripSmartOnlyTags(builtInBase("cn", "v4")));
         r.tunnelMode = TunnelMode::systemProxy;
         r.ipStack = QStringLiteral("v4");
         r.mixedPort = 2080;
         return r;
       },
       kAllRuleSets},
      {"global_v6_tun_settings_optimized_copy",
       [] {
         auto r = goldenBaseRequest(builtInBase("global", "v6"));
         // A node id beside a different server id shows which of the two reaches the sealed
         // outbound.
         r.serverId = -3;
         r.nodeId = 42;
         r.addressOverride = QStringLiteral("203.0.113.9");
         r.ipv6 = true;
         r.ipStack = QStringLiteral("v6");
         r.tunSettings = TunSettings{QStringLiteral("gvisor"), false, 1400};
         return r;
       },
       kAllRuleSets},
      {"cn_dual_rule_sets_missing",
       [] {
         auto r = goldenBaseRequest(builtInBase("cn", "dual"));
         r.userDirectDomains = {QStringLiteral("bank.example.cn")};
         return r;
       },
       {"geosite-cn.srs"}},
      {"global_dual_before_setup",
       [] {
         // No base folder is passed in this case, so rule sets are neither looked for nor dropped.
         auto r = goldenBaseRequest(builtInBase("global", "dual"));
         r.coreFileLog = true;
         return r;
       },
       {},
       false},
      {"global_dual_mixed_port_core_log",
       [] {
         auto r = goldenBaseRequest(builtInBase("global", "dual"));
         r.tunnelMode = TunnelMode::systemProxy;
         r.mixedPort = 7891;
         r.coreFileLog = true;
         return r;
       },
       kAllRuleSets},
      {"no_dns_section_sealed_without_fields",
       [] {
         auto r = goldenBaseRequest(QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}],"experimental":{"x":1}})"));
         // The payload lacks "v" and "e", so the builder's defaults for them become part of the
         // golden document.
         r.sealed = nlohmann::json{{"c", "k"}};
         r.ipv6 = true;
         r.directIps = {};
         return r;
       },
       {}},
      {"fakeip_only_dns_user_domains",
       [] {
         // The only DNS server is a fakeip one, the edge case for choosing a server for the user's
         // domain.
         auto r = goldenBaseRequest(QStringLiteral(
             R"({"dns":{"servers":[{"tag":"fake","type":"fakeip"}],"strategy":"prefer_ipv6"},"outbounds":[{"type":"direct","tag":"direct"}],"route":{"rules":[{"ip_is_private":true,"outbound":"direct"}]}})"));
         r.ipv6 = true;
         r.userDirectDomains = {QStringLiteral("a.example.cn")};
         return r;
       },
       {}},
  };
}

std::string GoldenCase::build() const {
  QTemporaryDir base;
  for (const QString& set : presentRuleSets) {
    // The file object closes at the end of each round, so the contents are on disk before the
    // builder looks for them.
    QFile f(base.path() + QLatin1Char('/') + set);
    if (f.open(QIODevice::WriteOnly)) f.write("SRS\x01 test rule set bytes");
  }
  const std::optional<QString> baseDir = withBaseDir ? std::optional<QString>(base.path()) : std::nullopt;
  return request().toCoreConfig(baseDir);
}

QString GoldenCase::file(const QString& folder) const {
  return QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".json"));
}

}  // namespace vosk::test
