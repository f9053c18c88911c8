// The nodes tab with 5,000 nodes. Building the list's rows from the server list (20 countries of
// 250 nodes with one open, and one country of 5,000 open), beside parsing the same nodes' JSON
// text alone; and scrolling the open country's list offscreen, one frame per step, with each
// frame's time taken (the goal: no frame over 16 ms). Run it offscreen on the software renderer
// (QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software), as the client's fallback renders.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/nodes/nodes_list_model.h"
#include "app/nodes/nodes_page_controller.h"
#include "app/nodes/nodes_screens.h"
#include "app/nodes/server_list_controller.h"
#include "app/shell/frame/shell_qml.h"
#include "app/shell/theme/app_theme.h"

namespace vosk {
namespace {

constexpr int kNodes = 5000;

// The nodes reply's items as the service sends them: sealed payloads, tags, flags.
std::string nodesJson(int n, int countries) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < n; ++i)
    list.push_back({{"id", i + 1},
                    {"name", "Node " + std::to_string(i + 1) + " — city " + std::to_string(i % 97)},
                    {"rate", i % 4 == 3 ? "1.5" : "1"},
                    {"country", "C" + std::to_string(i % countries)},
                    {"tags", i % 9 == 0 ? nlohmann::json::array({"premium"}) : nlohmann::json::array()},
                    {"is_online", 1},
                    {"last_check_at", 1'767'225'600 + i},
                    {"ipv4", true},
                    {"ipv6", i % 3 == 0},
                    {"ingress_v4", true},
                    {"ingress_v6", i % 5 == 0},
                    {"sealed", {{"v", 1}, {"e", std::string(44, 'e')}, {"c", std::string(160, 'c')}}}});
  return nlohmann::json{{"nodes", list}, {"meta", {{"stack_fallback", false}}}}.dump();
}

QList<ServerNode> nodesOf(const std::string& text) {
  const nlohmann::json doc = nlohmann::json::parse(text);
  QList<ServerNode> out;
  for (const auto& item : doc["nodes"]) out.append(ServerNode::fromJson(item));
  return out;
}

// A server list with its nodes and measurements, and the tab's controller over it.
struct Tab {
  ServerListController servers{ServerListController::Dependencies{}};
  std::unique_ptr<NodesPageController> page;
  explicit Tab(const QList<ServerNode>& nodes) {
    servers.setNodesForTest(nodes);
    for (int i = 0; i < nodes.size(); ++i) {
      if (i % 6 < 4) servers.recordLatency(nodes[i].id, (i * 37) % 700 + 1);
      else if (i % 6 == 4) servers.recordFailure(nodes[i].id);
    }
  }
  void build(const QString& open) {
    NodesPageController::Dependencies deps;
    deps.servers = &servers;
    page = std::make_unique<NodesPageController>(std::move(deps));
    page->setExpandedCountry(open);
  }
};

const std::string& json20() {
  static const std::string text = nodesJson(kNodes, 20);
  return text;
}
const std::string& json1() {
  static const std::string text = nodesJson(kNodes, 1);
  return text;
}

void BM_ParseNodeJsonAlone(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(json20()));
}
BENCHMARK(BM_ParseNodeJsonAlone)->Unit(benchmark::kMillisecond);

void buildRows(benchmark::State& state, const std::string& text) {
  Tab tab(nodesOf(text));
  for (auto _ : state) {
    tab.build(QStringLiteral("C0"));
    benchmark::DoNotOptimize(tab.page->groups()->count());
  }
  state.counters["rows"] = tab.page->groups()->count();
}
void BM_BuildRows20Countries(benchmark::State& state) { buildRows(state, json20()); }
void BM_BuildRowsOneCountry(benchmark::State& state) { buildRows(state, json1()); }
BENCHMARK(BM_BuildRows20Countries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRowsOneCountry)->Unit(benchmark::kMillisecond);

// The page offscreen at the client's size with one country of 5,000 nodes open.
struct Screen {
  QQmlEngine engine;
  AppTheme theme;
  QQuickWindow window;
  Tab tab{nodesOf(json1())};
  std::unique_ptr<QQuickItem> root;
  QQuickItem* list = nullptr;

  Screen() {
    ShellQml::setup(&engine, &theme);
    tab.build(QStringLiteral("C0"));
    engine.rootContext()->setContextProperty(QStringLiteral("pageController"), tab.page.get());
    window.resize(768, 720);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport \"qrc:/nodes/qml\"\nNodesPage { controller: pageController }",
                      QUrl(QStringLiteral("qrc:/bench/Nodes.qml")));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) qFatal("%s", qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    list = root->findChild<QQuickItem*>(QStringLiteral("nodesList"));
    if (!list) qFatal("no list");
    frame();
  }
  void frame() { benchmark::DoNotOptimize(window.grabWindow().constBits()); }
  // Milliseconds of each frame while the list scrolls `frames` steps of `step` pixels.
  std::vector<double> scroll(int frames, double step) {
    std::vector<double> times;
    times.reserve(size_t(frames));
    QElapsedTimer timer;
    for (int i = 0; i < frames; ++i) {
      timer.start();
      list->setProperty("contentY", list->property("contentY").toDouble() + step);
      frame();
      times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return times;
  }
};

void BM_ScrollOpenCountry(benchmark::State& state) {
  Screen screen;
  double worst = 0;
  double sum = 0;
  int frames = 0;
  for (auto _ : state) {
    const std::vector<double> times = screen.scroll(60, 97.0);
    worst = std::max(worst, *std::max_element(times.begin(), times.end()));
    for (double t : times) sum += t;
    frames += int(times.size());
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["mean_frame_ms"] = sum / std::max(1, frames);
}
BENCHMARK(BM_ScrollOpenCountry)->Unit(benchmark::kMillisecond)->Iterations(5);

template <typename Fn>
double medianMs(int runs, Fn&& fn) {
  std::vector<double> times;
  QElapsedTimer timer;
  for (int i = 0; i < runs; ++i) {
    timer.start();
    fn();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The two goals side by side, from one more run of each.
void summary() {
  const double parse = medianMs(7, [] { benchmark::DoNotOptimize(nlohmann::json::parse(json20())); });
  Tab twenty(nodesOf(json20()));
  const double rows20 = medianMs(7, [&] { twenty.build(QStringLiteral("C0")); });
  Tab one(nodesOf(json1()));
  const double rows1 = medianMs(7, [&] { one.build(QStringLiteral("C0")); });
  Screen screen;
  const std::vector<double> times = screen.scroll(300, 97.0);
  const double worst = *std::max_element(times.begin(), times.end());
  std::printf("rows of 5,000 nodes: %.2f ms (20 countries), %.2f ms (one country) against parsing their JSON alone "
              "%.2f ms: %.2fx / %.2fx (goal: within 2x)\n",
              rows20, rows1, parse, rows20 / parse, rows1 / parse);
  std::printf("scrolling 300 frames through 5,000 nodes: worst frame %.2f ms (goal: under 16 ms)\n", worst);
}

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  vosk::ShellQml::registerTypes();
  vosk::NodesScreens::registerTypes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vosk::summary();
  return 0;
}
