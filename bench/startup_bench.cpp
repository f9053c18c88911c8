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
using vosk::bench::median;
using vosk::bench::residentKiB;
int idleMs() {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue("VOSK_BENCH_IDLE_MS", &ok);
  return ok ? value : 1500;
}


// Starts the program, waits for its "first-frame" line, lets it idle, reads its memory and ends it.
bool measure(const QString& program, const QStringList& args, const QProcessEnvironment& env, double* firstFrameMs,
             double* rssKiB, std::string* error) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer timer;
  timer.start();
  process.start(program, args);
  if (!process.waitForStarted(10000)) {
    *error = "cannot start " + program.toStdString();
    return false;
  }
  QByteArray out;
  while (!out.contains("first-frame")) {
    if (!process.waitForReadyRead(20000)) {
      *error = "no first frame from " + program.toStdString() + ": " + process.readAllStandardError().toStdString();
      process.kill();
      process.waitForFinished();
      return false;
    }
    out += process.readAllStandardOutput();
  }
  *firstFrameMs = timer.nsecsElapsed() / 1e6;
  QThread::msleep(static_cast<unsigned long>(idleMs()));
  *rssKiB = static_cast<double>(residentKiB(process.processId()));
  process.kill();
  process.waitForFinished();
  return true;
}

// The local provider for the host's boot; its settings file, empty when it could not start.
QString g_settingsFile;

QString startProvider(QProcess& provider, const QString& dataDir) {
  provider.setProcessChannelMode(QProcess::SeparateChannels);
  provider.start(QString::fromUtf8(VOSK_PROVIDER_BINARY),
                 {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"), dataDir});
  if (!provider.waitForStarted(10000)) return {};
  QByteArray out;
  while (!out.contains("settings: ") || !out.endsWith('\n')) {
    if (!provider.waitForReadyRead(10000)) return {};
    out += provider.readAllStandardOutput();
  }
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith("settings: ")) {
      const QString path = QString::fromUtf8(line.mid(10).trimmed());
      // No time servers and no probe targets outside the loopback.
      QFile file(path);
      if (!file.open(QIODevice::ReadWrite)) return {};
      QByteArray json = file.readAll().trimmed();
      if (!json.endsWith('}')) return {};
      json.chop(1);
      json += ",\n  \"ntp.servers\": [],\n  \"stack_probe.v4_targets\": [],\n  \"stack_probe.v6_targets\": [],\n"
              "  \"reporter.endpoint\": \"\"\n}\n";
      file.resize(0);
      file.seek(0);
      file.write(json);
      return path;
    }
  return {};
}

// The key-value file of a client that has finished its onboarding: it starts on the boot screen.
void seedBootScreenStart(const QString& dataDir) {
  QFile file(dataDir + QStringLiteral("/local_storage.json"));
  if (file.open(QIODevice::WriteOnly)) file.write("{\"onboarding_done\": true, \"legal.consent_accepted\": true}");
}

QProcessEnvironment childEnvironment(const QString& dataDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!g_settingsFile.isEmpty()) env.insert("VOSK_SETTINGS_FILE", g_settingsFile);
  if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
  if (!env.contains("QT_QUICK_BACKEND")) env.insert("QT_QUICK_BACKEND", "software");
  env.insert("VOSK_REPORT_FIRST_FRAME", "1");
  env.insert("VOSK_APP_DATA_DIR", dataDir);
  // The host's own folder too: its start-up log and its instance name follow it, so a run never
  // meets the user's own client.
  env.insert("XDG_CONFIG_HOME", dataDir + QStringLiteral("/host"));
  return env;
}

void run(benchmark::State& state, const std::string& name, const QString& program, const QStringList& args) {
  Sample& sample = g_samples[name];
  for (auto _ : state) {
    QTemporaryDir data;  // a fresh start each time
    if (name == "host") seedBootScreenStart(data.path());
    double ms = 0;
    double rss = 0;
    std::string error;
    if (!measure(program, args, childEnvironment(data.path()), &ms, &rss, &error)) {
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
  g_settingsFile = startProvider(provider, providerData.path());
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
