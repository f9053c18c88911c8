// Ranking and grouping the server list by country and measured latency, and merging the
// optimized copies of content-delivery nodes into a fetched list. Baseline: copying the same
// list once, the least any pass over it costs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "app/foundation/service_registry.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/optimized_node_set.h"
#include "app/nodes/server_list_controller.h"

namespace vosk {
namespace {

// n nodes over n/10 countries, every node sealed and behind one provider.
QList<ServerNode> makeNodes(int n) {
  QList<ServerNode> list;
  list.reserve(n);
  const int countries = std::max(1, n / 10);
  for (int i = 0; i < n; ++i) {
    ServerNode node;
    node.id = i + 1;
    node.name = QStringLiteral("Node %1").arg(i + 1);
    node.country = QStringLiteral("C%1").arg(i % countries);
    node.sealed = Json{{"v", 1}, {"e", "e"}, {"c", "c"}};
    node.cdnProvider = QStringLiteral("cf");
    list.append(node);
  }
  return list;
}

ServerListController::Dependencies noDeps() { return {}; }

void BM_CopyList(benchmark::State& state) {
  const QList<ServerNode> nodes = makeNodes(int(state.range(0)));
  for (auto _ : state) {
    QList<ServerNode> copy = nodes;
    copy.detach();
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CopyList)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN);

void BM_RankAndGroup(benchmark::State& state) {
  const int n = int(state.range(0));
  ServerListController servers(noDeps());
  servers.setNodesForTest(makeNodes(n));
  // Two thirds measured, a sixth failed, the rest untested.
  for (int i = 0; i < n; ++i) {
    if (i % 6 < 4) servers.recordLatency(i + 1, (i * 37) % 900 + 1);
    else if (i % 6 == 4) servers.recordFailure(i + 1);
  }
  for (auto _ : state) {
    auto groups = servers.nodesByCountry();
    benchmark::DoNotOptimize(groups.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_RankAndGroup)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN);

// range(0) sets into a list of 10 × sets nodes.
void BM_MergeOptimized(benchmark::State& state) {
  const int sets = int(state.range(0));
  const QList<ServerNode> nodes = makeNodes(sets * 10);
  CdnOptimizer cdn(nullptr, nullptr, nullptr);
  for (int i = 0; i < sets; ++i) {
    OptimizedNodeSet set;
    set.country = QStringLiteral("C%1").arg(i);
    set.v4 = OptimizedNodeEntry{i + 1, QStringLiteral("cf"), QStringLiteral("104.16.0.%1").arg(i % 250 + 1), 30.0};
    set.testedAtMs = 1;
    cdn.putEntry(set.country, set);
  }
  ServiceRegistry::instance().putExternal<CdnOptimizer>(&cdn);
  ServerListController servers(noDeps());
  for (auto _ : state) {
    QList<ServerNode> merged = servers.mergeOptimized(nodes);
    if (merged.size() != nodes.size() + sets) state.SkipWithError("a copy is missing");
    benchmark::DoNotOptimize(merged.data());
  }
  ServiceRegistry::instance().remove<CdnOptimizer>();
  state.SetComplexityN(sets);
}
BENCHMARK(BM_MergeOptimized)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN);

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
