// Renders each painted illustration for 300 animation frames into an offscreen image, the way
// the software renderer does, and reports milliseconds per frame. Baselines in the same run:
// clearing the frame alone, and the world map, shield and connect rings drawn straight by their
// painters (nothing prepared).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <cstdio>

#include "app/shell/components/soft_shadow_item.h"
#include "app/shell/illustrations/confetti_item.h"
#include "app/shell/illustrations/confetti_painter.h"
#include "app/shell/illustrations/connect_halo_item.h"
#include "app/shell/illustrations/connect_halo_layers.h"
#include "app/shell/illustrations/connect_halo_painter.h"
#include "app/shell/illustrations/purchase_celebration.h"
#include "app/shell/illustrations/reward_celebration.h"
#include "app/shell/illustrations/shield_item.h"
#include "app/shell/illustrations/shield_painter.h"
#include "app/shell/illustrations/world_map_item.h"
#include "app/shell/illustrations/world_map_painter.h"

namespace {

constexpr int kFrames = 300;
// The budget of the onboarding world map at 768 × 720 on the software renderer.
constexpr double kWorldMapTargetMs = 4.0;
// Negative means the world map item has not run, for example because a filter left it out; main
// then prints no target line.
double worldMapMs = -1;

// Runs `frame(i, painter)` for 300 frames per iteration on a cleared image of `size`.
template <typename F>
double runFrames(benchmark::State& state, QSize size, F frame) {
  // One image serves all frames, so its allocation is not timed. Premultiplied ARGB is a format
  // Qt's raster engine draws to directly.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  double totalMs = 0;
  qint64 iterations = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) {
      // Without clearing, translucent parts would pile up over earlier frames. The clearing is
      // timed too, and BM_Baseline_ClearFrame shows its share.
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setRenderHint(QPainter::SmoothPixmapTransform);  // as the scene graph paints a smooth item
      frame(i, p);
    }
    totalMs += timer.nsecsElapsed() / 1e6;
    ++iterations;
    benchmark::DoNotOptimize(image.constBits());
  }
  // One iteration is 300 frames, so 2 iterations taking 1,800 ms give 1800 / (2 * 300) = 3 ms per
  // frame. The benchmark's own time column covers all 300.
  const double msPerFrame = totalMs / (iterations * kFrames);
  state.counters["ms_per_frame"] = msPerFrame;
  return msPerFrame;
}

// The items belong to no window, so nothing else gives them a size; call this before the first
// paint.
template <typename Item>
void sizeItem(Item& item, QSize size) {
  item.setSize(QSizeF(size));
}

void BM_Baseline_ClearFrame(benchmark::State& state) {
  runFrames(state, QSize(768, 720), [](int, QPainter&) {});
}

// A new painter is made for each frame, so nothing carries over in it. The two phases repeat every
// 90 and 180 frames: frame 135 gets 0.5 and 0.75.
void BM_WorldMap_Uncached(benchmark::State& state) {
  runFrames(state, QSize(768, 720), [](int i, QPainter& p) {
    vosk::WorldMapPainter map{false, (i % 90) / 90.0, (i % 180) / 180.0};
    map.paint(p, QSizeF(768, 720));
  });
}

// One item lives through all frames, so what it keeps between paints can pay off. The phases match
// those of BM_WorldMap_Uncached, which keeps the two comparable.
void BM_WorldMap_Item(benchmark::State& state) {
  vosk::WorldMapItem item;
  sizeItem(item, QSize(768, 720));
  // The library may call this function several times while it settles the iteration count; the
  // last call's result is the one main reports.
  worldMapMs = runFrames(state, QSize(768, 720), [&](int i, QPainter& p) {
    item.setFlow((i % 180) / 180.0);
    item.setPulse((i % 90) / 90.0);
    item.paint(&p);
  });
  state.counters["target_ms"] = kWorldMapTargetMs;
}

void BM_WorldMap_Item_200High(benchmark::State& state) {
  vosk::WorldMapItem item;
  sizeItem(item, QSize(768, 200));
  runFrames(state, QSize(768, 200), [&](int i, QPainter& p) {
    item.setFlow((i % 180) / 180.0);
    item.setPulse((i % 90) / 90.0);
    item.paint(&p);
  });
}

void BM_Shield_Painter(benchmark::State& state) {
  runFrames(state, QSize(200, 220), [&](int i, QPainter& p) {
    // The offset centres the 160 × 180 shield in the 200 × 220 frame, leaving 20 on each side.
    // Each frame has its own QPainter, so the offset does not add up.
    p.translate(20, 20);
    vosk::ShieldPainter{false, 0.5 + 0.5 * std::sin(i / 20.0)}.paint(p, QSizeF(160, 180));
  });
}

void BM_Shield_Item(benchmark::State& state) {
  vosk::ShieldItem item;
  sizeItem(item, QSize(200, 220));
  runFrames(state, QSize(200, 220), [&](int i, QPainter& p) {
    // The sine is mapped from -1..1 to 0..1, and one full swing takes about 126 frames.
    // BM_Shield_Painter uses the same formula.
    item.setGlow(0.5 + 0.5 * std::sin(i / 20.0));
    item.paint(&p);
  });
}

// The benchmark argument indexes this array, so the DenseRange(0, 4) registrations must change
// along with the number of names.
const char* const kHaloStatuses[] = {"disconnected", "connecting", "connected", "disconnecting", "error"};

// The painter's inputs for one benchmarked state, and the animation values of frame i.
void haloForState(vosk::ConnectHaloPainter& halo, const benchmark::State& state) {
  halo.colorA = QColor("#3DBE7B");
  halo.colorB = QColor("#C43945");
  halo.status = vosk::ConnectHaloPainter::statusFromName(kHaloStatuses[state.range(0)]);
}
// The cycles have different lengths, so the values meet in many combinations: frame 75 has spin
// 0.25, ripple 0.83 and burst 0.04. BM_ConnectHalo_Item repeats these formulas through its
// setters; change both together or the comparison no longer holds.
void haloAtFrame(vosk::ConnectHaloPainter& halo, int i) {
  halo.spin = (i % 60) / 60.0;
  halo.ripple = (i % 90) / 90.0;
  halo.breath = 0.5 + 0.5 * std::sin(i / 15.0);
  halo.burst = (i % 72) / 72.0;
}

void BM_ConnectHalo_Painter(benchmark::State& state) {
  vosk::ConnectHaloPainter halo;
  haloForState(halo, state);
  runFrames(state, QSize(240, 240), [&](int i, QPainter& p) {
    haloAtFrame(halo, i);
    halo.paint(p, QSizeF(240, 240));
  });
}

void BM_ConnectHalo_Item(benchmark::State& state) {
  vosk::ConnectHaloItem item;
  sizeItem(item, QSize(240, 240));
  item.setColorA(QColor("#3DBE7B"));
  item.setColorB(QColor("#C43945"));
  item.setStatus(kHaloStatuses[state.range(0)]);
  runFrames(state, QSize(240, 240), [&](int i, QPainter& p) {
    item.setSpin((i % 60) / 60.0);
    item.setRipple((i % 90) / 90.0);
    item.setBreath(0.5 + 0.5 * std::sin(i / 15.0));
    item.setBurst((i % 72) / 72.0);
    item.paint(&p);
  });
}

// The same at twice the density (a 480 × 480 device frame), painter and prepared layers side by side.
void BM_ConnectHalo_Painter_2x(benchmark::State& state) {
  vosk::ConnectHaloPainter halo;
  haloForState(halo, state);
  runFrames(state, QSize(480, 480), [&](int i, QPainter& p) {
    // The drawing keeps its 240 × 240 coordinates and the scale spreads it over 480 × 480 pixels.
    p.scale(2, 2);
    haloAtFrame(halo, i);
    halo.paint(p, QSizeF(240, 240));
  });
}

void BM_ConnectHalo_Layers_2x(benchmark::State& state) {
  vosk::ConnectHaloPainter halo;
  // Declared outside the frame callback so that the layers persist from one frame to the next.
  vosk::ConnectHaloLayers layers;
  haloForState(halo, state);
  runFrames(state, QSize(480, 480), [&](int i, QPainter& p) {
    p.scale(2, 2);
    haloAtFrame(halo, i);
    // The last argument has to agree with the scale set on the painter above.
    layers.paint(p, halo, QSizeF(240, 240), 2);
  });
}

void BM_Confetti_Item(benchmark::State& state) {
  // The fixed seed gives the same particles on every run, so results can be compared.
  std::mt19937_64 random(1);
  vosk::ConfettiItem item;
  sizeItem(item, QSize(360, 140));
  item.setParticles(QVariant::fromValue(vosk::RewardCelebration::generate(random)));
  item.setColorA(QColor("#C43945"));
  item.setColorB(QColor("#D88759"));
  runFrames(state, QSize(360, 140), [&](int i, QPainter& p) {
    // Progress runs from 0 to 299/300 and starts again with each iteration; it does not reach 1.
    item.setProgress(i / double(kFrames));
    item.paint(&p);
  });
}

void BM_SoftShadow_Item(benchmark::State& state) {
  vosk::SoftShadowItem item;
  item.setBlur(24);
  item.setOffsetY(10);
  sizeItem(item, QSize(480, 200));
  // Nothing on the item changes between frames, so this measures repeated painting of an unchanged
  // shadow.
  runFrames(state, QSize(480, 200), [&](int, QPainter& p) { item.paint(&p); });
}

}  // namespace

BENCHMARK(BM_Baseline_ClearFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldMap_Uncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldMap_Item)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldMap_Item_200High)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shield_Painter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shield_Item)->Unit(benchmark::kMillisecond);
// Registers five runs, one for each status name, with both ends of the range included.
BENCHMARK(BM_ConnectHalo_Painter)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectHalo_Item)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectHalo_Painter_2x)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectHalo_Layers_2x)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Confetti_Item)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftShadow_Item)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Qt picks the platform plugin while the application object is constructed, so this must come
  // first. It also replaces a value already set in the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Qt's raster engine spreads large fills over the global thread pool; on a loaded or
  // virtualised machine the hand-offs cost more than they save. VOSK_BENCH_SERIAL_FILLS=1
  // measures the single-threaded cost for comparison.
  if (qEnvironmentVariableIntValue("VOSK_BENCH_SERIAL_FILLS") == 1) QThreadPool::globalInstance()->setMaxThreadCount(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The comparison is strict, so exactly 4.0 ms counts as missed. A missed target is only printed;
  // the exit code stays 0.
  if (worldMapMs >= 0)
    std::printf("TARGET world map item 768x720: %.3f ms per frame, target < %.1f ms: %s\n", worldMapMs,
                kWorldMapTargetMs, worldMapMs < kWorldMapTargetMs ? "MET" : "MISSED");
  return 0;
}
