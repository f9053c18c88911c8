/*
 * Starts the programs under comparison as child processes, times each from launch to a marker line
 * on its standard output, and reads its resident memory from /proc after an idle pause.
 * runBenchmarks brings up the provider and fills the settings path first, because the registered
 * benchmarks pass that path to runSubject. For each run, runSubject makes a temporary data folder,
 * builds the child's environment and calls measure. The figures gather in the caller's Sample,
 * which printComparison reads once the benchmarks are done.
 */
#include "bench/startup_common.h"

#include "bench/remembered_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace vosk::bench {

// Takes a copy, so sorting leaves the caller's samples in run order. {3, 1, 2} gives 2; {10, 20,
// 30, 40} has mid = 2 and gives (20 + 30) / 2 = 25.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// For a line such as "VmRSS:   5120 kB", mid(6) drops the label, trimmed() the padding, and the
// first word, 5120, is the result.
qint64 residentKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

int bareWindow(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  QQuickWindow window;
  window.resize(768, 720);
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"#F5F7FA\" }", QUrl());
  auto* item = qobject_cast<QQuickItem*>(component.create());
  // Only with a visual parent does the rectangle join the window's scene and its anchors.fill have
  // something to fill.
  if (item) item->setParentItem(window.contentItem());
  bool reported = false;
  // The signal can come from Qt Quick's render thread. With the window as context the lambda runs
  // on the window's own thread, so the plain bool needs no lock.
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&reported] {
    if (reported) return;
    reported = true;
    std::fputs("first-frame\n", stdout);
    // Standard output is a pipe when measure runs this program, so it is buffered; without the
    // flush the marker would stay here and the parent would time out.
    std::fflush(stdout);
  });
  window.show();
  return app.exec();
}

// On failure only `error` and the lines read so far are filled; `frameMs` and `rssKiB` keep the
// caller's values.
bool measure(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QByteArray& marker,
             double* frameMs, double* rssKiB, std::string* error, TimedLines* lines) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer timer;
  // Runs from before the launch, so creating the process and loading its libraries count towards
  // the frame time.
  timer.start();
  process.start(program, args);
  if (!process.waitForStarted(10000)) {
    *error = "cannot start " + program.toStdString();
    return false;
  }
  // Holds the whole output, because a read can end in the middle of the marker or of a line.
  QByteArray out;
  qsizetype lineStart = 0;
  while (!out.contains(marker)) {
    // The 30 seconds limit each wait for output, not the whole start. A child that exits early
    // ends the wait too, and its error output goes into the message.
    if (!process.waitForReadyRead(30000)) {
      *error = "no " + marker.toStdString() + " from " + program.toStdString() + ": " +
               process.readAllStandardError().toStdString();
      process.kill();
      process.waitForFinished();
      return false;
    }
    out += process.readAllStandardOutput();
    const double now = timer.nsecsElapsed() / 1e6;
    // Lines that arrive in one read share one time. After "a\nb" the line "a" is stored and
    // lineStart is 2, so "b" waits for its newline.
    for (qsizetype end = out.indexOf('\n', lineStart); end >= 0; end = out.indexOf('\n', lineStart)) {
      if (lines) lines->emplace_back(out.mid(lineStart, end - lineStart).toStdString(), now);
      lineStart = end + 1;
    }
  }
  *frameMs = timer.nsecsElapsed() / 1e6;
  // An unset or non-numeric variable leaves ok false and selects 1500 ms; "0" is a valid number
  // and means no pause.
  bool ok = false;
  const int idle = qEnvironmentVariableIntValue("VOSK_BENCH_IDLE_MS", &ok);
  QThread::msleep(static_cast<unsigned long>(ok ? idle : 1500));
  *rssKiB = static_cast<double>(residentKiB(process.processId()));
  // With VOSK_BENCH_SMAPS_DIR the child's memory map at that moment is kept, to see what the
  // resident memory is made of (heap, libraries, fonts, caches).
  const QString smapsDir = qEnvironmentVariable("VOSK_BENCH_SMAPS_DIR");
  if (!smapsDir.isEmpty()) {
    // Counts across all programs measured by this process, so the copies of repeated runs get
    // different names: host-1.smaps, then host-2.smaps.
    static int run = 0;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(process.processId()));
    QFile copy(QStringLiteral("%1/%2-%3.smaps").arg(smapsDir, QFileInfo(program).baseName()).arg(++run));
    if (smaps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly)) copy.write(smaps.readAll());
  }
  // The child does not end by itself after the marker. Waiting for its end keeps it from using the
  // data folder while runSubject removes it, or from overlapping the next run.
  process.kill();
  process.waitForFinished();
  return true;
}

// rfind with position 0 can match only at the start of the line, so this is a prefix test.
double lineTime(const TimedLines& lines, const std::string& prefix) {
  for (const auto& [line, ms] : lines)
    if (line.rfind(prefix, 0) == 0) return ms;
  return -1;
}

QProcessEnvironment childEnvironment(const QString& dataDir, const QString& settingsFile) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!settingsFile.isEmpty()) env.insert("VOSK_SETTINGS_FILE", settingsFile);
  // A platform or backend already set by the caller wins, so the comparison can also run on a real
  // display. The variables below are overwritten regardless.
  if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
  if (!env.contains("QT_QUICK_BACKEND")) env.insert("QT_QUICK_BACKEND", "software");
  env.insert("VOSK_REPORT_FIRST_FRAME", "1");
  env.insert("VOSK_APP_DATA_DIR", dataDir);
  env.insert("XDG_CONFIG_HOME", dataDir + QStringLiteral("/host"));
  // Qt's compiled-QML disk cache: each run starts as the user's would after an install, not on
  // files another build or run may have rewritten.
  env.insert("XDG_CACHE_HOME", dataDir + QStringLiteral("/cache"));
  return env;
}

// The process belongs to the caller and must outlive every run that uses the settings. An empty
// result can leave it running; destroying the QProcess then ends it.
QString startProvider(QProcess& provider, const QString& providerBinary, const QString& dataDir) {
  provider.setProcessChannelMode(QProcess::SeparateChannels);
  provider.start(providerBinary, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"), dataDir,
                                  QStringLiteral("--session-token"), QString::fromLatin1(kRememberedToken)});
  if (!provider.waitForStarted(10000)) return {};
  QByteArray out;
  // Waits for the newline as well, or a path split between two reads would be cut short.
  while (!out.contains("settings: ") || !out.endsWith('\n')) {
    if (!provider.waitForReadyRead(20000)) return {};
    out += provider.readAllStandardOutput();
  }
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith("settings: ")) {
      const QString path = QString::fromUtf8(line.mid(10).trimmed());
      QFile file(path);
      if (!file.open(QIODevice::ReadWrite)) return {};
      QByteArray json = file.readAll().trimmed();
      if (!json.endsWith('}')) return {};
      // Drops the closing brace and appends the entries with a new one. The added text starts with
      // a comma, so the object must already hold an entry.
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

// main asks this before it creates its own application object, since bareWindow creates one and a
// process can have only one.
bool wantsBareWindow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--bare-window") == 0) return true;
  return false;
}

// Figures are added to `sample` and never cleared, so repetitions accumulate and the counters show
// the median of all runs so far. Runs finished before a failure stay in it.
void runSubject(benchmark::State& state, const Subject& subject, const QString& settingsFile, Sample& sample) {
  for (auto _ : state) {
    QTemporaryDir data;  // a fresh start each time
    if (subject.seed && !subject.seed(data.path())) {
      state.SkipWithError("cannot seed the data folder");
      return;
    }
    double ms = 0;
    double rss = 0;
    std::string error;
    TimedLines lines;
    if (!measure(subject.program, subject.args, childEnvironment(data.path(), settingsFile), subject.marker, &ms, &rss,
                 &error, &lines)) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (subject.measured) subject.measured(lines, ms);
    // The library takes seconds: 850 ms is passed as 0.85.
    state.SetIterationTime(ms / 1000.0);
    sample.frameMs.push_back(ms);
    sample.rssKiB.push_back(rss);
  }
  if (!sample.rssKiB.empty()) {
    state.counters[subject.frameCounter] = median(sample.frameMs);
    state.counters["idle_rss_KiB"] = median(sample.rssKiB);
  }
}

bool runBenchmarks(int* argc, char** argv, const QString& providerBinary, QString* settingsFile) {
  // Declared before the process, so it is destroyed after it and the provider never loses its
  // folder while running.
  QTemporaryDir providerData;
  QProcess provider;
  *settingsFile = startProvider(provider, providerBinary, providerData.path());
  if (settingsFile->isEmpty()) {
    std::fputs("the local provider did not start\n", stderr);
    return false;
  }
  benchmark::Initialize(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Asks for an orderly exit first and kills only after five seconds; the last wait returns at
  // once if the process has already ended.
  provider.terminate();
  if (!provider.waitForFinished(5000)) provider.kill();
  provider.waitForFinished();
  return true;
}

void printComparison(const Sample& host, const Sample& bare, const char* frameLabel, const char* memoryLabel) {
  // runSubject adds both figures of a run together, so checking the memory lists covers the frame
  // lists too.
  if (host.rssKiB.empty() || bare.rssKiB.empty()) return;
  const double frame = median(host.frameMs) / median(bare.frameMs);
  const double memory = median(host.rssKiB) / median(bare.rssKiB);
  std::printf("\nmedians of %zu / %zu runs: %s %.0f / %.0f ms, idle resident memory %.0f / %.0f KiB\n",
              host.rssKiB.size(), bare.rssKiB.size(), frameLabel, median(host.frameMs), median(bare.frameMs),
              median(host.rssKiB), median(bare.rssKiB));
  // The limit is inclusive and tested before rounding: 600 / 400 ms is 1.50 and ok, while 601.6 /
  // 400 ms also prints 1.50 but reads OVER.
  std::printf("%s: host / bare window = %.2f (target <= 1.50) %s\n", frameLabel, frame, frame <= 1.5 ? "ok" : "OVER");
  std::printf("%s: host / bare window = %.2f (target <= 1.30) %s\n", memoryLabel, memory,
              memory <= 1.3 ? "ok" : "OVER");
}

}  // namespace vosk::bench
