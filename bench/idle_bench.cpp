// Idle cost of the running client: frames per second and CPU of the client process over 10 s in
// each state a user leaves it in (the sign-in page, the home tab disconnected and connected,
// the other tabs, the window hidden or minimised), with the software renderer and with OpenGL,
// beside a bare Qt Quick window of the same size that runs one repeating animation, in the same
// run. The signed-in rows are a user who has been through the feature tour of the first sign-in;
// one row keeps the home tab of that first sign-in, with the tour over it.
//
//   idle_bench [--benchmark_...]        the comparison (needs Xvfb; starts its own display)
//   idle_bench --bare-animated          the baseline program itself
//
// Every process runs on the benchmark's own virtual display (Xvfb, a free display number) so
// that OpenGL is Mesa's llvmpipe, as on a machine without a GPU; each client has its own data
// folder and talks to a local provider stand-in that the benchmark starts once. The client is
// steered through VOSK_BENCH_CONTROL (app/binding/bench_control.h); frames are counted by the
// process itself (every presented frame), CPU is user plus system time from /proc.
//
// Frames are the robust figure: CPU depends on what else the machine does, so each row also
// shows the load average while it was measured. VOSK_BENCH_SECONDS shortens or lengthens the
// 10 s window.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_child.h"
#include "bench/remembered_session.h"
#include "bench/startup_common.h"

namespace {

using vosk::bench::BenchChild;

struct Figures {
  double fps = -1;
  double cpu = -1;  // percent of one core
  double load = -1;
};

QString g_settingsFile;
QString g_display;
// Figures by renderer, then state.
std::map<std::string, std::map<std::string, Figures>> g_figures;

int measureSeconds() {
  bool ok = false;
  const int s = qEnvironmentVariableIntValue("VOSK_BENCH_SECONDS", &ok);
  return ok && s > 0 ? s : 10;
}

// The baseline: the client's window size and background, one small square turning for ever.
int bareAnimated(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  QQuickWindow window;
  window.resize(768, 720);
  QQmlComponent component(&engine);
  component.setData("import QtQuick\n"
                    "Rectangle { anchors.fill: parent; color: \"#F5F7FA\"\n"
                    "  Rectangle { anchors.centerIn: parent; width: 48; height: 48; radius: 8; color: \"#C53A47\"\n"
                    "    NumberAnimation on rotation { from: 0; to: 360; duration: 1600; loops: Animation.Infinite } } }",
                    QUrl());
  auto* item = qobject_cast<QQuickItem*>(component.create());
  if (item) item->setParentItem(window.contentItem());
  std::atomic<qint64> frames{0};
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] {
    if (frames.fetch_add(1) == 0) {
      std::fputs("first-frame\n", stdout);
      std::fflush(stdout);
    }
  }, Qt::DirectConnection);
  // The one command the benchmark sends it.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    if (QByteArray(buffer, static_cast<int>(n)).contains("frames")) {
      std::printf("frames %lld\n", static_cast<long long>(frames.load()));
      std::fflush(stdout);
    }
  });
  window.show();
  return app.exec();
}

QProcessEnvironment environmentFor(const std::string& renderer, const QString& dataDir) {
  QProcessEnvironment env = vosk::bench::childEnvironment(dataDir, g_settingsFile);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", g_display);
  env.remove("WAYLAND_DISPLAY");
  if (renderer == "software")
    env.insert("QT_QUICK_BACKEND", "software");
  else
    env.remove("QT_QUICK_BACKEND");
  env.insert("VOSK_BENCH_CONTROL", "1");
  env.insert("QT_LOGGING_RULES", "qt.qpa.*=false");
  return env;
}

// Frames and CPU of a settled child over the measuring window.
Figures measureIdle(BenchChild& child) {
  const double load0 = vosk::bench::loadAverage();
  const qint64 frames0 = child.frames();
  const double cpu0 = child.cpuMs();
  const int seconds = measureSeconds();
  child.idle(seconds * 1000);
  const qint64 frames1 = child.frames();
  const double cpu1 = child.cpuMs();
  Figures f;
  if (frames0 >= 0 && frames1 >= 0) f.fps = double(frames1 - frames0) / seconds;
  if (cpu0 >= 0 && cpu1 >= 0) f.cpu = (cpu1 - cpu0) / (seconds * 10.0);
  f.load = (load0 + vosk::bench::loadAverage()) / 2;
  return f;
}

void record(benchmark::State& state, const std::string& renderer, const std::string& row, const Figures& f) {
  g_figures[renderer][row] = f;
  state.counters["fps"] = f.fps;
  state.counters["cpu_pct"] = f.cpu;
  state.counters["load"] = f.load;
}

// What keeps a state drawing: the client's running animations and repeating timers, to stderr
// so that the table on stdout stays as it is.
void printClocks(BenchChild& child, const std::string& renderer, const std::string& row) {
  if (child.ask("clocks", "clocks").isEmpty()) return;
  std::fprintf(stderr, "clocks running in %s / %s:\n", renderer.c_str(), row.c_str());
  for (QByteArray line = child.waitForLine(""); !line.isEmpty() && line != "end clocks"; line = child.waitForLine(""))
    std::fprintf(stderr, "%s\n", line.constData());
}

// One client from a fresh data folder: `seed` prepares it, `steer` brings it to the state.
void runClient(benchmark::State& state, const std::string& renderer, const std::string& row,
               bool (*seed)(const QString&), const char* ready, const std::function<bool(BenchChild&)>& steer) {
  for (auto _ : state) {
    QTemporaryDir data;
    if (!seed(data.path())) {
      state.SkipWithError("cannot seed the data folder");
      return;
    }
    BenchChild child;
    if (!child.start(QString::fromUtf8(VOSK_HOST_BINARY), {}, environmentFor(renderer, data.path()))) {
      state.SkipWithError("the client did not start");
      return;
    }
    if (child.waitForLine(ready, 60000).isEmpty()) {
      state.SkipWithError(("no " + std::string(ready) + ": " + child.errorText().toStdString()).c_str());
      return;
    }
    child.idle(2000);  // the boot's last steps, the page's entrance
    if (steer && !steer(child)) {
      state.SkipWithError(("cannot reach the state: " + child.errorText().toStdString()).c_str());
      return;
    }
    // The step's own aftermath ends before the window opens: a connect brings its toast, the
    // post-connect checks and their dialog, for about five seconds.
    child.idle(8000);
    const Figures f = measureIdle(child);
    state.SetIterationTime(measureSeconds());
    record(state, renderer, row, f);
    if (f.fps > 0) printClocks(child, renderer, row);
  }
}

void BM_BareAnimated(benchmark::State& state, const std::string& renderer) {
  for (auto _ : state) {
    QTemporaryDir data;
    BenchChild child;
    if (!child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-animated")},
                     environmentFor(renderer, data.path())) ||
        child.waitForLine("first-frame").isEmpty()) {
      state.SkipWithError("the bare window did not start");
      return;
    }
    child.idle(2000);
    const Figures f = measureIdle(child);
    state.SetIterationTime(measureSeconds());
    record(state, renderer, "bare window, one animation", f);
  }
}

bool connectVpn(BenchChild& child) {
  child.ask("connect", "connect");
  return child.waitForVpn("connected");
}

void BM_SignIn(benchmark::State& state, const std::string& renderer) {
  // The sign-in page has no marker of its own: the boot's last step is "boot.ready".
  runClient(state, renderer, "sign-in page", vosk::bench::seedSignedOut, "boot-step boot.ready",
            [](BenchChild& child) { return child.ask("route", "route ").endsWith("/login"); });
}
void BM_HomeDisconnected(benchmark::State& state, const std::string& renderer) {
  runClient(state, renderer, "home tab, disconnected", vosk::bench::seedReturningSession, "home-frame", nullptr);
}
void BM_HomeTour(benchmark::State& state, const std::string& renderer) {
  runClient(state, renderer, "home tab, feature tour", vosk::bench::seedRememberedSession, "home-frame", nullptr);
}
void BM_HomeConnected(benchmark::State& state, const std::string& renderer) {
  runClient(state, renderer, "home tab, connected", vosk::bench::seedReturningSession, "home-frame", connectVpn);
}
void BM_ProfileTab(benchmark::State& state, const std::string& renderer) {
  runClient(state, renderer, "profile tab, connected", vosk::bench::seedReturningSession, "home-frame",
            [](BenchChild& child) { return connectVpn(child) && child.ask("tab 3", "tab ").endsWith("3"); });
}
void BM_NodesTab(benchmark::State& state, const std::string& renderer) {
  runClient(state, renderer, "nodes tab, connected", vosk::bench::seedReturningSession, "home-frame",
            [](BenchChild& child) { return connectVpn(child) && child.ask("tab 1", "tab ").endsWith("1"); });
}
void BM_PlansTab(benchmark::State& state, const std::string& renderer) {
  runClient(state, renderer, "plans tab, connected", vosk::bench::seedReturningSession, "home-frame",
            [](BenchChild& child) { return connectVpn(child) && child.ask("tab 2", "tab ").endsWith("2"); });
}
void BM_Hidden(benchmark::State& state, const std::string& renderer) {
  runClient(state, renderer, "window hidden, connected", vosk::bench::seedReturningSession, "home-frame",
            [](BenchChild& child) { return connectVpn(child) && !child.ask("hide", "hide").isEmpty(); });
}
void BM_Minimized(benchmark::State& state, const std::string& renderer) {
  runClient(state, renderer, "window minimised, connected", vosk::bench::seedReturningSession, "home-frame",
            [](BenchChild& child) { return connectVpn(child) && !child.ask("minimize", "minimize").isEmpty(); });
}

const char* const kRows[] = {"bare window, one animation", "sign-in page",           "home tab, feature tour",
                             "home tab, disconnected",     "home tab, connected",    "nodes tab, connected",
                             "plans tab, connected",       "profile tab, connected", "window hidden, connected",
                             "window minimised, connected"};
// Rows where nothing on screen moves: the goal is no frame at all. On the other tabs the demo
// account's connected node has its live dot and its unseen ticket reply its pulsing pill.
bool still(const std::string& row) {
  return row == "sign-in page" || row == "plans tab, connected" || row == "window hidden, connected" ||
         row == "window minimised, connected";
}

void registerAll() {
  for (const char* renderer : {"software", "opengl"}) {
    const std::string r = renderer;
    auto add = [&r](const char* name, void (*fn)(benchmark::State&, const std::string&)) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + r).c_str(), [fn, r](benchmark::State& s) { fn(s, r); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kSecond);
    };
    add("BM_BareAnimated", BM_BareAnimated);
    add("BM_SignIn", BM_SignIn);
    add("BM_HomeTour", BM_HomeTour);
    add("BM_HomeDisconnected", BM_HomeDisconnected);
    add("BM_HomeConnected", BM_HomeConnected);
    add("BM_NodesTab", BM_NodesTab);
    add("BM_PlansTab", BM_PlansTab);
    add("BM_ProfileTab", BM_ProfileTab);
    add("BM_Hidden", BM_Hidden);
    add("BM_Minimized", BM_Minimized);
  }
}

void printTable() {
  if (g_figures.empty()) return;
  std::printf("\nidle frames and CPU over %d s (CPU in %% of one core; load: the machine's 1-minute load average)\n",
              measureSeconds());
  std::printf("  %-28s", "state");
  for (const auto& [renderer, rows] : g_figures) std::printf(" | %-8s %6s %6s %5s", renderer.c_str(), "fps", "cpu%", "load");
  std::printf("\n");
  for (const char* row : kRows) {
    std::printf("  %-28s", row);
    for (const auto& [renderer, rows] : g_figures) {
      const auto it = rows.find(row);
      if (it == rows.end())
        std::printf(" | %-8s %6s %6s %5s", "", "-", "-", "-");
      else
        std::printf(" | %-8s %6.1f %6.1f %5.1f", "", it->second.fps, it->second.cpu, it->second.load);
    }
    std::printf("\n");
  }
  std::printf("\ngoals: no frame where nothing moves; CPU within 1.5x the bare window where an animation runs\n");
  for (const auto& [renderer, rows] : g_figures) {
    const auto bare = rows.find(kRows[0]);
    for (const auto& [row, f] : rows) {
      if (row == kRows[0]) continue;
      if (still(row)) {
        std::printf("  %-8s %-28s %5.1f frames/s %s\n", renderer.c_str(), row.c_str(), f.fps, f.fps == 0 ? "ok" : "OVER");
      } else if (bare != rows.end() && bare->second.cpu > 0) {
        const double ratio = f.cpu / bare->second.cpu;
        std::printf("  %-8s %-28s %5.2fx the bare window's CPU %s\n", renderer.c_str(), row.c_str(), ratio,
                    ratio <= 1.5 ? "ok" : "OVER");
      }
    }
  }
}

// Starts Xvfb on a display number it picks itself; returns ":<n>" or empty.
QString startDisplay(QProcess& xvfb) {
  xvfb.setProcessChannelMode(QProcess::SeparateChannels);
  xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                       QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp")});
  if (!xvfb.waitForStarted(10000)) return {};
  QByteArray out;
  while (!out.contains('\n')) {
    if (!xvfb.waitForReadyRead(20000)) return {};
    out += xvfb.readAllStandardOutput();
  }
  bool ok = false;
  const int n = out.trimmed().toInt(&ok);
  return ok ? QStringLiteral(":%1").arg(n) : QString();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--bare-animated") == 0) return bareAnimated(argc, argv);
  QCoreApplication app(argc, argv);
  QProcess xvfb;
  g_display = startDisplay(xvfb);
  if (g_display.isEmpty()) {
    std::fputs("idle_bench: cannot start Xvfb (bash scripts/install-deps.sh installs it)\n", stderr);
    return 1;
  }
  registerAll();
  const bool ran = vosk::bench::runBenchmarks(&argc, argv, QString::fromUtf8(VOSK_PROVIDER_BINARY), &g_settingsFile);
  xvfb.terminate();
  xvfb.waitForFinished(5000);
  if (!ran) return 1;
  printTable();
  return 0;
}
