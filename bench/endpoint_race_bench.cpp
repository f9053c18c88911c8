// How soon the hello race decides once the live candidate has answered. BM_Race57 races 57
// candidates (the built-in count): 56 loopback listeners that accept and never answer, and the
// local provider last in list order; BM_RaceAlone races the provider alone. The time reported
// is from the provider sending its hello reply to the race being decided (goal: under 50 ms).
// Run: build-bench/bin/endpoint_race_bench
#include <benchmark/benchmark.h>

#include "app/service/discovery/endpoint_resolver.h"
#include "sim/provider/provider_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

namespace vosk {
namespace {

struct World {
  sim::ProviderServer server;
  std::vector<std::unique_ptr<QTcpServer>> blackholes;  // accept, never read, never answer
  QElapsedTimer clock;
  qint64 answeredAtNs = -1;
};
World* g_world = nullptr;

QCoro::Task<void> runRace(EndpointResolver* resolver, QStringList candidates, bool* done) {
  co_await resolver->race(candidates);
  *done = true;
}

void race(benchmark::State& state, int blackholes) {
  QStringList candidates;
  for (int i = 0; i < blackholes; ++i)
    candidates << QStringLiteral("http://127.0.0.1:%1").arg(g_world->blackholes[size_t(i)]->serverPort());
  candidates << g_world->server.baseUrl();
  for (auto _ : state) {
    EndpointResolver resolver({}, {}, nullptr, {}, {});
    g_world->answeredAtNs = -1;
    bool done = false;
    QCoro::Task<void> task = runRace(&resolver, candidates, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 decidedAtNs = g_world->clock.nsecsElapsed();
    if (g_world->answeredAtNs < 0) {
      state.SkipWithError("the live hello did not answer");
      break;
    }
    state.SetIterationTime(double(decidedAtNs - g_world->answeredAtNs) / 1e9);
    // Let the blackholed hellos' connections settle before the next round.
    for (auto& b : g_world->blackholes)
      while (QTcpSocket* s = b->nextPendingConnection()) s->setParent(b.get());
  }
}

void BM_Race57(benchmark::State& state) { race(state, 56); }
void BM_RaceAlone(benchmark::State& state) { race(state, 0); }
BENCHMARK(BM_RaceAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Race57)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vosk::World world;
  vosk::g_world = &world;
  if (!world.server.listen()) return 1;
  world.clock.start();
  QObject::connect(&world.server, &vosk::sim::ProviderServer::requestFinished, &world.server,
                   [](const QString& path, int) {
                     if (path == QLatin1String(vosk::EndpointResolver::kHelloPath))
                       vosk::g_world->answeredAtNs = vosk::g_world->clock.nsecsElapsed();
                   });
  for (int i = 0; i < 56; ++i) {
    auto b = std::make_unique<QTcpServer>();
    b->setMaxPendingConnections(10'000);
    if (!b->listen(QHostAddress::LocalHost, 0)) return 1;
    world.blackholes.push_back(std::move(b));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
