// The signed-in start: the host program with a remembered session against the local provider,
// from starting the process to the first presented frame of the home tab, and its resident
// memory once idle on that tab; beside a bare Qt Quick window of the same size in the same run.
//
//   home_startup_bench [--benchmark_...]   the comparison (children offscreen by default)
//   home_startup_bench --bare-window       the baseline program itself
//   home_startup_bench --seed-session DIR  leaves a remembered session in DIR, to start the host
//                                          by hand on it (under a profiler) with VOSK_APP_DATA_DIR
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include "bench/startup_common.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/app_paths.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"

namespace {

struct Sample {
  std::vector<double> frameMs;
  std::vector<double> rssKiB;
  // Where the home tab's time goes, per run: up to the boot screen's first frame, the boot's
  // steps from there to "boot.ready", and from the end of the ready pause to the home tab's frame.
  std::vector<double> bootScreenMs, bootStepsMs, afterPauseMs;
  std::map<std::string, std::vector<double>> stepMs;  // each boot step's start after the boot screen
};
std::map<std::string, Sample> g_samples;
QString g_settingsFile;
// The boot's pause after "boot.ready", before it shows the shell: a required step, not ours.
constexpr double kReadyPauseMs = 160;

using vosk::bench::bareWindow;
using vosk::bench::childEnvironment;
using vosk::bench::lineTime;
using vosk::bench::TimedLines;
using vosk::bench::measure;
using vosk::bench::median;
using vosk::bench::residentKiB;

// A data folder as a previous run leaves it: onboarding done and a remembered sign-in (the
// stand-in provider speaks for its demo user with any token).
bool seedRememberedSession(const QString& folder) {
  vosk::AppPaths::setSupportDirOverride(folder);
  std::unique_ptr<vosk::LocalStorage> local = QCoro::waitFor(vosk::LocalStorage::open(folder));
  if (!local) return false;
  QCoro::waitFor(local->write(QStringLiteral("onboarding_done"), true));
  QCoro::waitFor(local->write(QStringLiteral("legal.consent_accepted"), true));
  vosk::SealedStoreOptions options;
  options.secretNames = vosk::SealedStoreOptions::defaultSecretNames();
  options.freshInstall = true;
  options.folder = folder;
  vosk::SecureStorage secure(std::make_shared<vosk::SealedStore>(std::move(options)));
  QCoro::waitFor(secure.saveToken(QStringLiteral("bench-remembered")));
  return true;
}

void run(benchmark::State& state, const std::string& name, const QString& program, const QStringList& args,
         const QByteArray& marker, bool signedIn) {
  Sample& sample = g_samples[name];
  for (auto _ : state) {
    QTemporaryDir data;
    if (signedIn && !seedRememberedSession(data.path())) {
      state.SkipWithError("cannot seed the data folder");
      return;
    }
    double ms = 0;
    double rss = 0;
    std::string error;
    TimedLines lines;
    if (!measure(program, args, childEnvironment(data.path(), g_settingsFile), marker, &ms, &rss, &error, &lines)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double bootScreen = lineTime(lines, "first-frame");
    const double ready = lineTime(lines, "boot-step boot.ready");
    if (signedIn && bootScreen >= 0 && ready >= 0) {
      sample.bootScreenMs.push_back(bootScreen);
      sample.bootStepsMs.push_back(ready - bootScreen);
      sample.afterPauseMs.push_back(ms - ready - kReadyPauseMs);
      for (const auto& [line, at] : lines)
        if (line.rfind("boot-step ", 0) == 0 && at == lineTime(lines, line)) sample.stepMs[line.substr(10)].push_back(at - bootScreen);
    }
    // With VOSK_BENCH_VERBOSE each run's split is printed as well.
    if (qEnvironmentVariableIsSet("VOSK_BENCH_VERBOSE") && signedIn)
      std::fprintf(stderr, "%s: boot screen %.0f ms, boot.ready %.0f ms, home tab %.0f ms\n", qPrintable(program),
                   bootScreen, ready, ms);
    state.SetIterationTime(ms / 1000.0);
    sample.frameMs.push_back(ms);
    sample.rssKiB.push_back(rss);
  }
  if (!sample.rssKiB.empty()) {
    state.counters["frame_ms"] = median(sample.frameMs);
    state.counters["idle_rss_KiB"] = median(sample.rssKiB);
  }
}

void BM_BareQuickWindow(benchmark::State& state) {
  run(state, "bare", QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")}, "first-frame", false);
}
void BM_HomeTabSignedIn(benchmark::State& state) {
  run(state, "home", QString::fromUtf8(VOSK_HOST_BINARY), {}, "home-frame", true);
}

BENCHMARK(BM_BareQuickWindow)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeTabSignedIn)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--bare-window") == 0) return bareWindow(argc, argv);
  QCoreApplication app(argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seed-session") == 0) return seedRememberedSession(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
  QTemporaryDir providerData;
  auto provider = std::make_unique<QProcess>();
  g_settingsFile = vosk::bench::startProvider(*provider, QString::fromUtf8(VOSK_PROVIDER_BINARY), providerData.path());
  if (g_settingsFile.isEmpty()) {
    std::fputs("the local provider did not start\n", stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  provider->kill();
  provider->waitForFinished();
  const Sample& bare = g_samples["bare"];
  const Sample& home = g_samples["home"];
  if (!bare.rssKiB.empty() && !home.rssKiB.empty()) {
    const double frame = median(home.frameMs) / median(bare.frameMs);
    const double memory = median(home.rssKiB) / median(bare.rssKiB);
    std::printf("\nmedians of %zu / %zu runs: home tab frame %.0f / %.0f ms, idle resident memory %.0f / %.0f KiB\n",
                home.rssKiB.size(), bare.rssKiB.size(), median(home.frameMs), median(bare.frameMs), median(home.rssKiB),
                median(bare.rssKiB));
    std::printf("home tab frame: host / bare window = %.2f (target <= 1.50) %s\n", frame, frame <= 1.5 ? "ok" : "OVER");
    std::printf("idle memory on the home tab: host / bare window = %.2f (target <= 1.30) %s\n", memory,
                memory <= 1.3 ? "ok" : "OVER");
  }
  if (!home.bootScreenMs.empty()) {
    // Medians of each part; they need not add up to the median of the whole.
    std::printf("\nwhere the home tab's time goes (medians, ms):\n");
    std::printf("  %-58s %6.0f\n", "process start to the boot screen's first frame", median(home.bootScreenMs));
    std::printf("  %-58s %6.0f\n", "boot steps up to \"boot.ready\" (services, network, sync)", median(home.bootStepsMs));
    std::vector<std::pair<double, std::string>> steps;
    for (const auto& [step, times] : home.stepMs) steps.emplace_back(median(times), step);
    std::sort(steps.begin(), steps.end());
    for (const auto& [at, step] : steps) std::printf("    %-56s %6.0f\n", ("starts " + step).c_str(), at);
    std::printf("  %-58s %6.0f\n", "the boot's required pause after \"boot.ready\"", kReadyPauseMs);
    std::printf("  %-58s %6.0f\n", "after the pause to the home tab's first frame", median(home.afterPauseMs));
  }
  return 0;
}
