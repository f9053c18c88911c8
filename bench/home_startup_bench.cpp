// The signed-in start: the host program with a remembered session against the local provider,
// from starting the process to the first presented frame of the home tab, and its resident
// memory once idle on that tab; beside a bare Qt Quick window of the same size in the same run.
//
//   home_startup_bench [--benchmark_...]   the comparison (children offscreen by default)
//   home_startup_bench --bare-window       the baseline program itself
//   home_startup_bench --seed-session DIR  leaves a remembered session in DIR, to start the host
//                                          by hand on it (under a profiler) with VOSK_APP_DATA_DIR
#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/remembered_session.h"
#include "bench/startup_common.h"

namespace {

using vosk::bench::lineTime;
using vosk::bench::median;
using vosk::bench::seedRememberedSession;
using vosk::bench::Sample;
using vosk::bench::Subject;
using vosk::bench::TimedLines;

// Where the home tab's time goes, per run: up to the boot screen's first frame, the boot's
// steps from there to "boot.ready", and from the end of the ready pause to the home tab's frame.
struct Split {
  std::vector<double> bootScreenMs, bootStepsMs, afterPauseMs;
  std::map<std::string, std::vector<double>> stepMs;  // each boot step's start after the boot screen
};
Sample g_bare;
Sample g_home;
Split g_split;
QString g_settingsFile;
// The boot's pause after "boot.ready", before it shows the shell: a required step, not ours.
constexpr double kReadyPauseMs = 160;

void recordSplit(const TimedLines& lines, double ms) {
  const double bootScreen = lineTime(lines, "first-frame");
  const double ready = lineTime(lines, "boot-step boot.ready");
  if (bootScreen >= 0 && ready >= 0) {
    g_split.bootScreenMs.push_back(bootScreen);
    g_split.bootStepsMs.push_back(ready - bootScreen);
    g_split.afterPauseMs.push_back(ms - ready - kReadyPauseMs);
    for (const auto& [line, at] : lines)
      if (line.rfind("boot-step ", 0) == 0 && at == lineTime(lines, line)) g_split.stepMs[line.substr(10)].push_back(at - bootScreen);
  }
  // With VOSK_BENCH_VERBOSE each run's split is printed as well.
  if (qEnvironmentVariableIsSet("VOSK_BENCH_VERBOSE"))
    std::fprintf(stderr, "%s: boot screen %.0f ms, boot.ready %.0f ms, home tab %.0f ms\n", VOSK_HOST_BINARY, bootScreen,
                 ready, ms);
}

void BM_BareQuickWindow(benchmark::State& state) {
  vosk::bench::runSubject(state, {QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")}},
                          g_settingsFile, g_bare);
}
void BM_HomeTabSignedIn(benchmark::State& state) {
  Subject home{QString::fromUtf8(VOSK_HOST_BINARY), {}, "home-frame"};
  home.seed = seedRememberedSession;
  home.measured = recordSplit;
  vosk::bench::runSubject(state, home, g_settingsFile, g_home);
}

BENCHMARK(BM_BareQuickWindow)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeTabSignedIn)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (vosk::bench::wantsBareWindow(argc, argv)) return vosk::bench::bareWindow(argc, argv);
  QCoreApplication app(argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seed-session") == 0) return seedRememberedSession(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
  if (!vosk::bench::runBenchmarks(&argc, argv, QString::fromUtf8(VOSK_PROVIDER_BINARY), &g_settingsFile)) return 1;
  vosk::bench::printComparison(g_home, g_bare, "home tab frame", "idle memory on the home tab");
  if (!g_split.bootScreenMs.empty()) {
    // Medians of each part; they need not add up to the median of the whole.
    std::printf("\nwhere the home tab's time goes (medians, ms):\n");
    std::printf("  %-58s %6.0f\n", "process start to the boot screen's first frame", median(g_split.bootScreenMs));
    std::printf("  %-58s %6.0f\n", "boot steps up to \"boot.ready\" (services, network, sync)", median(g_split.bootStepsMs));
    std::vector<std::pair<double, std::string>> steps;
    for (const auto& [step, times] : g_split.stepMs) steps.emplace_back(median(times), step);
    std::sort(steps.begin(), steps.end());
    for (const auto& [at, step] : steps) std::printf("    %-56s %6.0f\n", ("starts " + step).c_str(), at);
    std::printf("  %-58s %6.0f\n", "the boot's required pause after \"boot.ready\"", kReadyPauseMs);
    std::printf("  %-58s %6.0f\n", "after the pause to the home tab's first frame", median(g_split.afterPauseMs));
  }
  return 0;
}
