// What clipping a card's footer to its rounded corners costs in a list: 20 cards of 360 × 120
// with a 40-pixel footer, built and rendered, and re-rendered when every card's content changes (a
// theme blend repaints all of them). Baseline in the same run: the same list with the footer
// clipped to the card's rectangle (what the rounded mask replaces). Run it offscreen on the
// software renderer (QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software) or on the default
// renderer under a display.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "app/shell/frame/shell_qml.h"
#include "app/shell/theme/app_theme.h"

namespace {

constexpr int kCards = 20;

const char* kMasked = R"QML(import QtQuick
import Vosk.Shell
Rectangle {
    property int phase: 0
    color: AppPalette.background
    Column { x: 16; y: 8; spacing: 8
        Repeater { model: 20
            AppCard { width: 360; height: 120
                Text { text: "Card " + index + " / " + phase; color: phase % 2 ? AppPalette.primary : AppPalette.textPrimary }
                footer: Rectangle { height: 40; color: phase % 2 ? AppPalette.surfaceMuted : AppPalette.primarySoft
                    Text { anchors.centerIn: parent; text: "footer " + phase } } } } } })QML";

// The card as it was: a rounded surface whose rectangular clip lets the footer square off
// the lower corners.
const char* kRectClipped = R"QML(import QtQuick
import Vosk.Shell
Rectangle {
    property int phase: 0
    color: AppPalette.background
    Column { x: 16; y: 8; spacing: 8
        Repeater { model: 20
            Rectangle { width: 360; height: 120; radius: 16; color: AppPalette.surface; clip: true
                Text { x: 16; y: 16; text: "Card " + index + " / " + phase; color: phase % 2 ? AppPalette.primary : AppPalette.textPrimary }
                Rectangle { y: 80; width: parent.width; height: 40; color: phase % 2 ? AppPalette.surfaceMuted : AppPalette.primarySoft
                    Text { anchors.centerIn: parent; text: "footer " + phase } } } } } })QML";

struct Scene {
  QQmlEngine engine;
  vosk::AppTheme theme;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;

  explicit Scene(const char* qml) {
    vosk::ShellQml::setup(&engine, &theme);
    window.resize(392, kCards * 128 + 16);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Cards.qml")));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) qFatal("%s", qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
  }
  void frame() { benchmark::DoNotOptimize(window.grabWindow().constBits()); }
};

void buildAndRender(benchmark::State& state, const char* qml) {
  for (auto _ : state) {
    Scene scene(qml);
    scene.frame();
  }
}

void repaintAll(benchmark::State& state, const char* qml) {
  Scene scene(qml);
  scene.frame();
  int phase = 0;
  for (auto _ : state) {
    scene.root->setProperty("phase", ++phase);
    scene.frame();
  }
}

void BM_BuildRectClipped(benchmark::State& state) { buildAndRender(state, kRectClipped); }
void BM_BuildMasked(benchmark::State& state) { buildAndRender(state, kMasked); }
void BM_RepaintRectClipped(benchmark::State& state) { repaintAll(state, kRectClipped); }
void BM_RepaintMasked(benchmark::State& state) {
  repaintAll(state, kMasked);
  // Each card keeps its footer (360 × 40) as a texture.
  state.counters["layer_bytes"] = double(kCards) * 360 * 40 * 4;
}

BENCHMARK(BM_BuildRectClipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMasked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintRectClipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintMasked)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  vosk::ShellQml::registerTypes();
  {
    // Compiles both documents and loads the fonts once, so neither build pays for it.
    Scene a(kRectClipped);
    a.frame();
    Scene b(kMasked);
    b.frame();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
