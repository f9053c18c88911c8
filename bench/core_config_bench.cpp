// The configuration of one connect: BM_BuildCoreConfig merges a base with 20 local rule sets (all
// present on disk) and rules naming them, 500 user direct domains and the service's direct list;
// BM_DumpFinishedDocument parses and dumps the finished text with nlohmann alone. Target: the
// build costs at most three times the baseline. Run: build-bench/bin/core_config_bench
#include <benchmark/benchmark.h>

#include "app/vpn/vpn_start_request.h"

#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

namespace vosk {
namespace {

// The input both benchmarks share. The temporary folder is removed with this object, so the
// rule-set files exist just as long as the request that needs them.
struct World {
  QTemporaryDir base;
  VpnStartRequest request;

  World() {
    nlohmann::ordered_json doc;
    doc["vosk_client"] = {{"smart_only_tags", nlohmann::json::array()}};
    doc["dns"] = {{"servers", {{{"tag", "dns-remote"}, {"address", "https://1.1.1.1/dns-query"}, {"detour", "proxy"}},
                               {{"tag", "local-udp"}, {"address", "223.5.5.5"}, {"detour", "direct"}}}},
                  {"rules", nlohmann::json::array()},
                  {"final", "dns-remote"}};
    doc["outbounds"] = {{{"type", "direct"}, {"tag", "direct"}}, {{"type", "block"}, {"tag", "block"}}};
    auto sets = nlohmann::ordered_json::array();
    // The sniff and DNS rules come first; with one rule for each of the 20 sets the route ends up
    // with 22.
    auto rules = nlohmann::ordered_json::array({{{"action", "sniff"}}, {{"protocol", "dns"}, {"action", "hijack-dns"}}});
    for (int i = 0; i < 20; ++i) {
      const std::string tag = "set-" + std::to_string(i);
      // The path is relative: "set-3.srs" names the file written below into `base`, the folder
      // both benchmarks pass to toCoreConfig. Changing the name in one place only would leave the
      // set without its file.
      sets.push_back({{"type", "local"}, {"tag", tag}, {"format", "binary"}, {"path", tag + ".srs"}});
      // Odd sets go direct and even ones are blocked, ten of each: set-0 is blocked, set-1 is
      // direct.
      rules.push_back({{"rule_set", tag}, {"outbound", i % 2 ? "direct" : "block"}});
      doc["dns"]["rules"].push_back({{"rule_set", tag}, {"server", "local-udp"}});
      QFile f(base.path() + "/" + QString::fromStdString(tag) + ".srs");
      f.open(QIODevice::WriteOnly);
      f.write("SRS rule-set bytes for the benchmark");
    }
    doc["route"] = {{"rule_set", sets}, {"rules", rules}};
    request.serverId = 7;
    request.sealed = nlohmann::json{{"v", 1}, {"e", std::string(600, 'A')}, {"c", "key"}};
    // The request keeps text, not the document, so this has to follow the last change to `doc`.
    request.baseConfigJson = QString::fromStdString(doc.dump());
    request.tunnelMode = TunnelMode::tun;
    request.directIps = {QStringLiteral("198.51.100.4")};
    request.directDomains = {QStringLiteral("relay.example.net"), QStringLiteral("api.example.com"),
                             QStringLiteral("echo-a.example.org"), QStringLiteral("echo-b.example.org")};
    // site-0 to site-499 are all different, so removing duplicates could not shrink the list.
    for (int i = 0; i < 500; ++i) request.userDirectDomains << QStringLiteral("site-%1.example.cn").arg(i);
  }
};

// Built on the first call and then reused, so the files are written once. Each benchmark fetches
// it before its loop, which keeps the set-up out of the timing.
World& world() {
  static World w;
  return w;
}

void BM_BuildCoreConfig(benchmark::State& state) {
  World& w = world();
  const QString dir = w.base.path();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = w.request.toCoreConfig(dir);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildCoreConfig)->Unit(benchmark::kMicrosecond);

void BM_DumpFinishedDocument(benchmark::State& state) {
  World& w = world();
  // The build happens once, ahead of the loop, so only nlohmann's parse and dump are timed. The
  // ordered type keeps the keys in the order of the text.
  const std::string finished = w.request.toCoreConfig(w.base.path());
  for (auto _ : state) {
    const auto doc = nlohmann::ordered_json::parse(finished);
    const std::string out = doc.dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(finished.size());
}
BENCHMARK(BM_DumpFinishedDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vosk

BENCHMARK_MAIN();
