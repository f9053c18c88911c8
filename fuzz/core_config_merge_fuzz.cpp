// Arbitrary bytes as the base configuration of a connect: each ends in a merged document that
// parses and names nothing it does not declare, or in CoreConfigError, never a crash. The
// routing-mode strip runs first on the same bytes and must never throw.
#include "app/vpn/core_config_rules.h"
#include "app/vpn/vpn_start_request.h"
#include "sim/common/core_config_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace vosk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QTemporaryDir base;
  static const bool seeded = [] {
    QFile f(base.path() + QStringLiteral("/present.srs"));
    return f.open(QIODevice::WriteOnly) && f.write("SRS rule-set bytes for fuzzing") > 0;
  }();
  (void)seeded;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (int variant = 0; variant < 2; ++variant) {
    VpnStartRequest r;
    r.serverId = -3;
    r.nodeId = 42;
    r.sealed = nlohmann::json{{"v", 1}, {"e", "eA=="}, {"c", "k"}};
    r.baseConfigJson = variant == 0 ? text : CoreConfigRules::stripSmartOnlyTags(text);
    r.tunnelMode = variant == 0 ? TunnelMode::tun : TunnelMode::systemProxy;
    r.directIps = {QStringLiteral("198.51.100.4")};
    r.directDomains = {QStringLiteral("echo.example.org")};
    r.userDirectDomains = {QStringLiteral("bank.example.cn")};
    try {
      const std::string out = r.toCoreConfig(base.path());
      const auto parsed = nlohmann::json::parse(out, nullptr, false);
      if (!parsed.is_object()) std::abort();
      if (!parsed.contains("inbounds") || parsed["inbounds"].size() != 1) std::abort();
      if (parsed["outbounds"][0]["tag"] != "proxy") std::abort();
    } catch (const CoreConfigError&) {
    }
  }
  return 0;
}
