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
#include <benchmark/benchmark.h>

#include "bench/startup_common.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Every run's figures; the ratios use the medians, so that one slow start (a busy machine, a
// cold cache) does not decide the comparison.
struct Sample {
  std::vector<double> firstFrameMs;
  std::vector<double> rssKiB;
};
std::map<std::string, Sample> g_samples;

using vosk::bench::bareWindow;
using vosk::bench::childEnvironment;
using vosk::bench::measure;
using vosk::bench::median;
using vosk::bench::residentKiB;

// The local provider for the host's boot; its settings file, empty when it could not start.
QString g_settingsFile;

// The key-value file of a client that has finished its onboarding: it starts on the boot screen.
void seedBootScreenStart(const QString& dataDir) {
  QFile file(dataDir + QStringLiteral("/local_storage.json"));
  if (file.open(QIODevice::WriteOnly)) file.write("{\"onboarding_done\": true, \"legal.consent_accepted\": true}");
}

void run(benchmark::State& state, const std::string& name, const QString& program, const QStringList& args) {
  Sample& sample = g_samples[name];
  for (auto _ : state) {
    QTemporaryDir data;  // a fresh start each time
    if (name == "host") seedBootScreenStart(data.path());
    double ms = 0;
    double rss = 0;
    std::string error;
    if (!measure(program, args, childEnvironment(data.path(), g_settingsFile), "first-frame", &ms, &rss, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    sample.firstFrameMs.push_back(ms);
    sample.rssKiB.push_back(rss);
  }
  if (!sample.rssKiB.empty()) {
    state.counters["first_frame_ms"] = median(sample.firstFrameMs);
    state.counters["idle_rss_KiB"] = median(sample.rssKiB);
  }
}

void BM_BareQuickWindow(benchmark::State& state) {
  run(state, "bare", QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")});
}
void BM_VoskHost(benchmark::State& state) { run(state, "host", QString::fromUtf8(VOSK_HOST_BINARY), {}); }

BENCHMARK(BM_BareQuickWindow)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoskHost)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--bare-window") == 0) return bareWindow(argc, argv);
  QCoreApplication app(argc, argv);
  QTemporaryDir providerData;
  QProcess provider;
  g_settingsFile = vosk::bench::startProvider(provider, QString::fromUtf8(VOSK_PROVIDER_BINARY), providerData.path());
  if (g_settingsFile.isEmpty()) {
    std::fputs("the local provider did not start\n", stderr);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Sample& bare = g_samples["bare"];
  const Sample& host = g_samples["host"];
  if (!bare.rssKiB.empty() && !host.rssKiB.empty()) {
    const double frame = median(host.firstFrameMs) / median(bare.firstFrameMs);
    const double memory = median(host.rssKiB) / median(bare.rssKiB);
    std::printf("\nmedians of %zu / %zu runs: first frame %.0f / %.0f ms, idle resident memory %.0f / %.0f KiB\n",
                host.rssKiB.size(), bare.rssKiB.size(), median(host.firstFrameMs), median(bare.firstFrameMs),
                median(host.rssKiB), median(bare.rssKiB));
    std::printf("first frame: host / bare window = %.2f (target <= 1.50) %s\n", frame, frame <= 1.5 ? "ok" : "OVER");
    std::printf("idle memory: host / bare window = %.2f (target <= 1.30) %s\n", memory, memory <= 1.3 ? "ok" : "OVER");
  }
  provider.terminate();
  if (!provider.waitForFinished(5000)) provider.kill();
  return 0;
}
