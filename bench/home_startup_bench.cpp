// The signed-in start: the host program with a remembered session against the local provider,
// from starting the process to the first presented frame of the home tab, and its resident
// memory once idle on that tab; beside a bare Qt Quick window of the same size in the same run. A
// third row reads the memory of the home tab connected before and after a tour of every screen.
//
//   home_startup_bench [--benchmark_...]   the comparison (children offscreen by default)
//   home_startup_bench --bare-window       the baseline program itself
//   home_startup_bench --seed-session DIR  leaves a remembered session in DIR, to start the host
//                                          by hand on it (under a profiler) with VOSK_APP_DATA_DIR
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_child.h"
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

// Resident memory on the home tab connected, then after a tour of every tab and every route of
// the route table (each shown, then left) back on the home tab, once and a second time: the first
// tour leaves the screens' compiled types and glyphs behind, a second one should add nothing.
struct TourMemory {
  std::vector<double> beforeKiB, afterFirstKiB, afterSecondKiB;
};
TourMemory g_tour;

bool tour(vosk::bench::BenchChild& child) {
  for (int tab : {1, 2, 3, 0}) {
    if (child.ask("tab " + QByteArray::number(tab), "tab ").isEmpty()) return false;
    child.idle(700);
  }
  const QByteArray routes = child.ask("routes", "routes ");
  for (QByteArray route : routes.mid(7).split(' ')) {
    route = route.trimmed();
    if (route.isEmpty() || route == "/splash" || route == "/onboarding" || route == "/login" || route == "/shell") continue;
    // A route with parameters gets a made-up value for each: its screen shows what it finds.
    QList<QByteArray> parts = route.split('/');
    for (QByteArray& part : parts)
      if (part.startsWith(':')) part = "1";
    child.ask("push " + parts.join('/'), "push ");
    child.idle(900);
    child.ask("pop", "pop");
    child.idle(700);
  }
  return child.ask("route", "route ").endsWith("/shell");
}

void BM_HomeAfterTour(benchmark::State& state) {
  bool ok = false;
  const int idle = qEnvironmentVariableIntValue("VOSK_BENCH_IDLE_MS", &ok);
  const int idleMs = ok ? idle : 1500;
  for (auto _ : state) {
    QTemporaryDir data;
    if (!seedRememberedSession(data.path())) {
      state.SkipWithError("cannot seed the data folder");
      return;
    }
    QProcessEnvironment env = vosk::bench::childEnvironment(data.path(), g_settingsFile);
    env.insert("VOSK_BENCH_CONTROL", "1");
    vosk::bench::BenchChild child;
    if (!child.start(QString::fromUtf8(VOSK_HOST_BINARY), {}, env) || child.waitForLine("home-frame", 60000).isEmpty()) {
      state.SkipWithError("the client did not reach the home tab");
      return;
    }
    child.ask("connect", "connect");
    if (!child.waitForVpn("connected")) {
      state.SkipWithError("the client did not connect");
      return;
    }
    child.idle(idleMs + 2000);  // the connect's toast and transitions end
    const double before = static_cast<double>(child.residentKiB());
    if (!tour(child)) {
      state.SkipWithError("the tour did not come back to the shell");
      return;
    }
    child.idle(idleMs);
    const double first = static_cast<double>(child.residentKiB());
    tour(child);
    child.idle(idleMs);
    const double second = static_cast<double>(child.residentKiB());
    g_tour.beforeKiB.push_back(before);
    g_tour.afterFirstKiB.push_back(first);
    g_tour.afterSecondKiB.push_back(second);
    state.SetIterationTime(1);
  }
  if (!g_tour.beforeKiB.empty()) {
    state.counters["home_connected_KiB"] = median(g_tour.beforeKiB);
    state.counters["after_tour_KiB"] = median(g_tour.afterFirstKiB);
    state.counters["after_2nd_tour_KiB"] = median(g_tour.afterSecondKiB);
  }
}

BENCHMARK(BM_BareQuickWindow)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeTabSignedIn)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeAfterTour)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (vosk::bench::wantsBareWindow(argc, argv)) return vosk::bench::bareWindow(argc, argv);
  QCoreApplication app(argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seed-session") == 0) return seedRememberedSession(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
  if (!vosk::bench::runBenchmarks(&argc, argv, QString::fromUtf8(VOSK_PROVIDER_BINARY), &g_settingsFile)) return 1;
  vosk::bench::printComparison(g_home, g_bare, "home tab frame", "idle memory on the home tab");
  if (!g_tour.beforeKiB.empty()) {
    const double before = median(g_tour.beforeKiB), first = median(g_tour.afterFirstKiB), second = median(g_tour.afterSecondKiB);
    std::printf("\nhome tab connected, resident memory (medians of %zu runs): %.0f KiB; after a tour of every tab and route "
                "%.0f KiB (%+.1f %%); after a second tour %.0f KiB (%+.1f %% on the first)\n",
                g_tour.beforeKiB.size(), before, first, 100.0 * (first - before) / before, second, 100.0 * (second - first) / first);
  }
  if (!g_home.rssKiB.empty())
    std::printf("idle memory on the home tab: %.1f MB (target < 75 MB) %s\n", median(g_home.rssKiB) / 1024.0,
                median(g_home.rssKiB) / 1024.0 < 75 ? "ok" : "OVER");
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
