// Start-up cost of the host program against a bare Qt Quick window of the same size: the time
// from starting the process to its first presented frame, and its resident memory once idle.
// Both run in the same session with the same platform settings, one after the other, and the
// ratios are printed at the end.
//
//   startup_bench [--benchmark_...]      the comparison (the children run offscreen by default)
//
// The host starts on its boot screen (the onboarding is marked done) and boots, after its first
// frame, against the local provider stand-in, which the comparison starts once for all runs and
// names in the children's settings file: nothing leaves the loopback.
//   startup_bench --bare-window          the baseline program itself (used by the comparison)
#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

#include "bench/startup_common.h"

namespace {

using vosk::bench::Sample;
using vosk::bench::Subject;

Sample g_bare;
Sample g_host;
// The local provider for the host's boot; its settings file.
QString g_settingsFile;

// The key-value file of a client that has finished its onboarding: it starts on the boot screen.
bool seedBootScreenStart(const QString& dataDir) {
  QFile file(dataDir + QStringLiteral("/local_storage.json"));
  if (file.open(QIODevice::WriteOnly)) file.write("{\"onboarding_done\": true, \"legal.consent_accepted\": true}");
  return true;
}

void BM_BareQuickWindow(benchmark::State& state) {
  Subject bare{QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")}};
  bare.frameCounter = "first_frame_ms";
  vosk::bench::runSubject(state, bare, g_settingsFile, g_bare);
}
void BM_VoskHost(benchmark::State& state) {
  Subject host{QString::fromUtf8(VOSK_HOST_BINARY), {}};
  host.frameCounter = "first_frame_ms";
  host.seed = seedBootScreenStart;
  vosk::bench::runSubject(state, host, g_settingsFile, g_host);
}

BENCHMARK(BM_BareQuickWindow)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoskHost)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (vosk::bench::wantsBareWindow(argc, argv)) return vosk::bench::bareWindow(argc, argv);
  QCoreApplication app(argc, argv);
  if (!vosk::bench::runBenchmarks(&argc, argv, QString::fromUtf8(VOSK_PROVIDER_BINARY), &g_settingsFile)) return 1;
  vosk::bench::printComparison(g_host, g_bare, "first frame", "idle memory");
  return 0;
}
