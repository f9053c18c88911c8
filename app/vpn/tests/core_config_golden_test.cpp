// The configuration builder against checked-in expected documents, byte for byte, plus the
// referential checks the core makes when it starts. VOSK_UPDATE_GOLDEN=1 rewrites the files.
#include "app/vpn/core_config_rules.h"
#include "app/vpn/vpn_start_request.h"
#include "sim/common/core_config_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vosk;

namespace {

QString readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

QString builtInBase(const char* region, const char* stack) {
  return readAll(QStringLiteral(":/assets/core_config/%1/%2.json").arg(QLatin1String(region), QLatin1String(stack)));
}

QString goldenDir() { return qEnvironmentVariable("VOSK_TEST_DATA_DIR") + QStringLiteral("/golden"); }

nlohmann::json sealedPayload() { return {{"v", 1}, {"c", "sim-seal-key-1"}, {"e", "eyJob3N0IjoiMTI3LjAuMC4xIn0="}}; }

VpnStartRequest baseRequest(const QString& base) {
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

struct Golden {
  const char* name;
  std::function<VpnStartRequest()> request;
  QStringList presentRuleSets;  // files placed in the base folder
  bool withBaseDir = true;
};

const QStringList kAllSets{"geosite-cn.srs", "geoip-cn.srs", "geosite-category-ads.srs"};

std::vector<Golden> goldens() {
  return {
      {"cn_dual_tun_smart_user_domains",
       [] {
         auto r = baseRequest(builtInBase("cn", "dual"));
         r.ipv6 = true;
         r.userDirectDomains = {QStringLiteral("bank.example.cn"), QStringLiteral("school.example.org")};
         return r;
       },
       kAllSets},
      {"cn_v4_system_proxy_global_routing",
       [] {
         auto r = baseRequest(CoreConfigRules::stripSmartOnlyTags(builtInBase("cn", "v4")));
         r.tunnelMode = TunnelMode::systemProxy;
         r.ipStack = QStringLiteral("v4");
         r.mixedPort = 2080;
         return r;
       },
       kAllSets},
      {"global_v6_tun_settings_optimized_copy",
       [] {
         auto r = baseRequest(builtInBase("global", "v6"));
         r.serverId = -3;
         r.nodeId = 42;
         r.addressOverride = QStringLiteral("203.0.113.9");
         r.ipv6 = true;
         r.ipStack = QStringLiteral("v6");
         r.tunSettings = TunSettings{QStringLiteral("gvisor"), false, 1400};
         return r;
       },
       kAllSets},
      {"cn_dual_rule_sets_missing",
       [] {
         auto r = baseRequest(builtInBase("cn", "dual"));
         r.userDirectDomains = {QStringLiteral("bank.example.cn")};
         return r;
       },
       {"geosite-cn.srs"}},
      {"global_dual_before_setup",
       [] {
         auto r = baseRequest(builtInBase("global", "dual"));
         r.coreFileLog = true;
         return r;
       },
       {},
       false},
      {"global_dual_mixed_port_core_log",
       [] {
         auto r = baseRequest(builtInBase("global", "dual"));
         r.tunnelMode = TunnelMode::systemProxy;
         r.mixedPort = 7891;
         r.coreFileLog = true;
         return r;
       },
       kAllSets},
      {"no_dns_section_sealed_without_fields",
       [] {
         auto r = baseRequest(QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}],"experimental":{"x":1}})"));
         r.sealed = nlohmann::json{{"c", "k"}};
         r.ipv6 = true;
         r.directIps = {};
         return r;
       },
       {}},
      {"fakeip_only_dns_user_domains",
       [] {
         auto r = baseRequest(QStringLiteral(
             R"({"dns":{"servers":[{"tag":"fake","type":"fakeip"}],"strategy":"prefer_ipv6"},"outbounds":[{"type":"direct","tag":"direct"}],"route":{"rules":[{"ip_is_private":true,"outbound":"direct"}]}})"));
         r.ipv6 = true;
         r.userDirectDomains = {QStringLiteral("a.example.cn")};
         return r;
       },
       {}},
  };
}

// Tags the rules may name besides those declared: none. The check also opens every local
// rule-set file relative to the base folder.
void expectSound(const std::string& text, const std::optional<QString>& baseDir, const char* name) {
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(parsed.is_object()) << name;
  EXPECT_EQ(sim::CheckCoreConfig(parsed, baseDir.value_or(QString()).toStdString(), baseDir.has_value()), "") << name;
  EXPECT_EQ(parsed["inbounds"].size(), 1u) << name;
  EXPECT_EQ(parsed["outbounds"][0]["tag"], "proxy") << name;
  EXPECT_FALSE(parsed.contains("vosk_client")) << name;
}

TEST(CoreConfigGolden, OutputsMatchTheExpectedDocuments) {
  const bool update = qEnvironmentVariableIsSet("VOSK_UPDATE_GOLDEN");
  for (const auto& g : goldens()) {
    QTemporaryDir base;
    for (const QString& set : g.presentRuleSets) {
      QFile f(base.path() + QLatin1Char('/') + set);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("SRS\x01 test rule set bytes");
    }
    const std::optional<QString> baseDir = g.withBaseDir ? std::optional<QString>(base.path()) : std::nullopt;
    const std::string out = g.request().toCoreConfig(baseDir);
    const QString file = goldenDir() + QLatin1Char('/') + QLatin1String(g.name) + QStringLiteral(".json");
    if (update) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
      f.write(QByteArray::fromStdString(out));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_EQ(f.readAll().toStdString(), out) << g.name;
    // Before set-up the core is not told about any file, so only the references are checked.
    expectSound(out, baseDir, g.name);
  }
}

TEST(CoreConfigGolden, EveryBuiltInBaseIsSoundInEveryMode) {
  QTemporaryDir base;
  for (const QString& set : kAllSets) {
    QFile f(base.path() + QLatin1Char('/') + set);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SRS\x01 test rule set bytes");
  }
  for (const char* region : {"cn", "global"})
    for (const char* stack : {"dual", "v4", "v6"})
      for (bool strip : {false, true})
        for (TunnelMode mode : {TunnelMode::tun, TunnelMode::systemProxy}) {
          QString text = builtInBase(region, stack);
          ASSERT_FALSE(text.isEmpty()) << region << stack;
          if (strip) text = CoreConfigRules::stripSmartOnlyTags(text);
          auto r = baseRequest(text);
          r.tunnelMode = mode;
          r.userDirectDomains = {QStringLiteral("x.example.cn")};
          expectSound(r.toCoreConfig(base.path()), base.path(), region);
        }
}

}  // namespace
