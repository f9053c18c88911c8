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
};
std::map<std::string, Sample> g_samples;
QString g_settingsFile;

using vosk::bench::bareWindow;
using vosk::bench::childEnvironment;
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
    double bootScreenMs = -1;
    if (!measure(program, args, childEnvironment(data.path(), g_settingsFile), marker, &ms, &rss, &error, &bootScreenMs)) {
      state.SkipWithError(error.c_str());
      return;
    }
    // With VOSK_BENCH_VERBOSE the boot screen's first frame is printed too, to see where the
    // time goes (process and first frame, then the boot to the shell).
    if (qEnvironmentVariableIsSet("VOSK_BENCH_VERBOSE") && signedIn)
      std::fprintf(stderr, "%s: boot screen %.0f ms, home tab %.0f ms\n", qPrintable(program), bootScreenMs, ms);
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
  return 0;
}
