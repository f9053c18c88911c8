// The configuration builder against checked-in expected documents, byte for byte, plus the
// referential checks the core makes when it starts. The documents are only ever written by
// scripts/update-core-config-goldens.sh, and the worked example only by hand.
#include "app/vpn/core_config_rules.h"
#include "app/vpn/tests/core_config_goldens.h"
#include "app/vpn/vpn_start_request.h"
#include "sim/common/core_config_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

QString dataDir() { return qEnvironmentVariable("VOSK_TEST_DATA_DIR"); }

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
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
  for (const auto& g : goldenCases()) {
    const std::string out = g.build();
    const QString file = g.file(dataDir() + QStringLiteral("/golden"));
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(readAll(file).toStdString(), out) << g.name << " (scripts/update-core-config-goldens.sh rewrites the files)";
    // Before set-up the core is not told about any file, so only the references are checked.
    QTemporaryDir base;
    for (const QString& set : g.presentRuleSets) {
      QFile f(base.path() + QLatin1Char('/') + set);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("SRS\x01 test rule set bytes");
    }
    expectSound(out, g.withBaseDir ? std::optional<QString>(base.path()) : std::nullopt, g.name);
  }
}

// The builder's steps followed by hand over one base and request that touch each of them: the
// metadata goes, the log and DNS strategy are replaced in place, one tun inbound, the sealed
// outbound first, a rule set without its file leaves with its rule, the service's endpoints and
// the user's domains go direct (the latter after the sniff and DNS-hijack rules). The expected
// document was written by hand, not by the builder: no tool rewrites it.
TEST(CoreConfigGolden, TheWorkedExampleMatchesTheDocumentWrittenByHand) {
  const QString folder = dataDir() + QStringLiteral("/worked_example");
  VpnStartRequest r;
  r.serverId = 7;
  r.name = QStringLiteral("Worked example");
  r.sealed = nlohmann::json{{"v", 2}, {"e", "ZW5j"}, {"c", "key-1"}};
  r.baseConfigJson = QString::fromUtf8(readAll(folder + QStringLiteral("/base.json")));
  ASSERT_FALSE(r.baseConfigJson.isEmpty());
  r.tunnelMode = TunnelMode::tun;
  r.ipv6 = false;
  r.coreFileLog = true;
  r.directIps = {QStringLiteral("198.51.100.4")};
  r.directDomains = {QStringLiteral("relay.example.net"), QStringLiteral("edge.example.com"),
                     QStringLiteral("echo.example.org")};
  r.userDirectDomains = {QStringLiteral("bank.example.cn")};
  QTemporaryDir base;
  for (const char* set : {"geosite-cn.srs", "geoip-cn.srs"}) {
    QFile f(base.path() + QLatin1Char('/') + QLatin1String(set));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SRS\x01 test rule set bytes");
  }
  const std::string out = r.toCoreConfig(base.path());
  const auto expected = nlohmann::ordered_json::parse(readAll(folder + QStringLiteral("/expected.json")).toStdString());
  // Key order counts: the builder keeps the base's order and appends what is new.
  EXPECT_EQ(nlohmann::ordered_json::parse(out), expected) << out;
  EXPECT_EQ(out, expected.dump()) << "compact, as the core receives it";
  expectSound(out, base.path(), "worked example");
}

TEST(CoreConfigGolden, EveryBuiltInBaseIsSoundInEveryMode) {
  QTemporaryDir base;
  for (const QString& set : kAllRuleSets) {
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
          auto r = goldenBaseRequest(text);
          r.tunnelMode = mode;
          r.userDirectDomains = {QStringLiteral("x.example.cn")};
          expectSound(r.toCoreConfig(base.path()), base.path(), region);
        }
}

}  // namespace
