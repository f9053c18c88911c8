#pragma once
// What the two start-up benchmarks share: the bare Qt Quick window they are measured against,
// and how their figures are read.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QProcess;
namespace benchmark {
class State;
}

namespace vosk::bench {

// The middle of the values (mean of the two middle ones for an even count); 0 when empty.
double median(std::vector<double> values);
// Resident memory of a running process in KiB, -1 when it cannot be read.
qint64 residentKiB(qint64 pid);
// The baseline program: the host's window size, a plain Qt Quick scene, nothing else; prints
// "first-frame" when its first frame is on screen.
int bareWindow(int argc, char** argv);

// Every line the program printed up to the marker, with the time it was read (ms from start).
using TimedLines = std::vector<std::pair<std::string, double>>;

// Starts the program, waits for `marker` on its output, lets it idle (VOSK_BENCH_IDLE_MS,
// default 1500 ms), reads its memory and ends it. `lines`, when given, receives the lines
// printed on the way (the boot screen's "first-frame", the boot's "boot-step <status>" lines).
bool measure(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QByteArray& marker,
             double* frameMs, double* rssKiB, std::string* error, TimedLines* lines = nullptr);
// The time of the first line that starts with `prefix`, -1 when there is none.
double lineTime(const TimedLines& lines, const std::string& prefix);

// The client's environment for one run: offscreen, its own data and host folders (a run never
// meets the user's own client), the provider's settings file, the first-frame lines on.
QProcessEnvironment childEnvironment(const QString& dataDir, const QString& settingsFile);

// Starts the local provider as the run command does and returns its settings file with the time
// servers, probe targets and error reporter outside the loopback turned off; empty on failure.
// The provider knows the sign-in a seeded data folder remembers.
QString startProvider(QProcess& provider, const QString& providerBinary, const QString& dataDir);

// Whether the program was started as the baseline (--bare-window): main then runs bareWindow.
bool wantsBareWindow(int argc, char** argv);

// Every run's figures of one program; the ratios use the medians, so that one slow start (a
// busy machine, a cold cache) does not decide the comparison.
struct Sample {
  std::vector<double> frameMs;
  std::vector<double> rssKiB;
};

// One program as a benchmark measures it.
struct Subject {
  Subject(QString program, QStringList args, QByteArray marker = "first-frame")
      : program(std::move(program)), args(std::move(args)), marker(std::move(marker)) {}
  QString program;
  QStringList args;
  QByteArray marker;  // the line that ends the time
  const char* frameCounter = "frame_ms";
  // Prepares each run's fresh data folder; false skips the benchmark.
  std::function<bool(const QString& dataDir)> seed;
  // Sees each measured run's lines and time to the marker.
  std::function<void(const TimedLines& lines, double frameMs)> measured;
};

// The benchmark's runs of `subject`, each in a fresh data folder against the provider's
// `settingsFile`; the figures go to `sample`, their medians to the benchmark's counters.
void runSubject(benchmark::State& state, const Subject& subject, const QString& settingsFile, Sample& sample);

// Starts the local provider, runs the benchmarks the command line names against it (its settings
// file in `settingsFile` meanwhile) and ends it; false when the provider did not start.
bool runBenchmarks(int* argc, char** argv, const QString& providerBinary, QString* settingsFile);

// The medians of host and bare window side by side and their ratios against the targets
// (1.50 for the frame, 1.30 for memory); nothing when either has no runs.
void printComparison(const Sample& host, const Sample& bare, const char* frameLabel, const char* memoryLabel);

}  // namespace vosk::bench
