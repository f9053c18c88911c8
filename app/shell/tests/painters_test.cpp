#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/shell/illustrations/connect_halo_layers.h"
#include "app/shell/illustrations/connect_halo_painter.h"
#include "app/shell/illustrations/confetti_painter.h"
#include "app/shell/components/country_flag.h"
#include "app/shell/components/latency_badge_style.h"
#include "app/shell/overlays/menu_anchor_layout.h"
#include "app/shell/illustrations/purchase_celebration.h"
#include "app/shell/illustrations/reward_celebration.h"
#include "app/shell/illustrations/shield_item.h"
#include "app/shell/illustrations/shield_painter.h"
#include "app/shell/illustrations/spotlight_painter.h"
#include "app/shell/illustrations/world_map_layers.h"
#include "app/shell/illustrations/world_map_painter.h"
#include "qml_scene.h"
#include "test_support/fake_clock.h"

using namespace vosk;

namespace {

template <typename P>
QImage render(const P& painter, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  painter.paint(p, QSizeF(size));
  return image;
}

int opaquePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) n += qAlpha(line[x]) > 0 ? 1 : 0;
  }
  return n;
}

}  // namespace

TEST(WorldMapPainter, EveryNonDotCharacterIsADot) {
  int dots = 0;
  for (const char* row : WorldMapPainter::grid())
    for (const char* c = row; *c; ++c) dots += *c != '.' ? 1 : 0;
  EXPECT_NE(std::strchr(WorldMapPainter::grid()[3], 'O'), nullptr);
  EXPECT_EQ(std::strlen(WorldMapPainter::grid()[22]), 60u);
  EXPECT_EQ(std::strlen(WorldMapPainter::grid()[23]), 61u);  // one dot more, which draws nothing
  QImage image = render(WorldMapPainter{}, QSize(480, 192));
  // The "O" of row 3 (column 16) is drawn like a "#": its centre is painted.
  EXPECT_GT(qAlpha(image.pixel(16 * 8 + 4 - 8, 3 * 8 + 4)), 0);
  EXPECT_GT(dots, 500);
  EXPECT_GT(opaquePixels(image), dots * 5);
}

TEST(WorldMapPainter, HighlightsAndLifts) {
  auto h = WorldMapPainter::highlight(0, 0, 0);
  EXPECT_DOUBLE_EQ(h.lo, 0);
  EXPECT_DOUBLE_EQ(h.mid, 0.001);
  EXPECT_DOUBLE_EQ(h.hi, 0.12);
  h = WorldMapPainter::highlight(0, 0.95, 0);
  EXPECT_NEAR(h.lo, 0.83, 1e-12);
  EXPECT_NEAR(h.mid, 0.95, 1e-12);
  EXPECT_DOUBLE_EQ(h.hi, 1);
  h = WorldMapPainter::highlight(3, 0.2, 1);  // 0.3 + 0.2 + 0.5 wraps to 0
  EXPECT_NEAR(h.mid, 0.001, 1e-9);
  EXPECT_DOUBLE_EQ(WorldMapPainter::lift(QPointF(0, 0), QPointF(10, 0), 1.5), 21);
  EXPECT_DOUBLE_EQ(WorldMapPainter::lift(QPointF(0, 0), QPointF(300, 400), 1), 100);
}

// The prepared layers must paint what the painter paints: same size, density and theme, frames
// across the whole flow cycle (highlights clamped at either end of their links included).
TEST(WorldMapLayers, PaintWhatThePainterPaints) {
  struct Case {
    QSize size;
    double dpr;
    bool dark;
  };
  for (const Case& c : {Case{QSize(768, 720), 1, false}, Case{QSize(768, 200), 1, true}, Case{QSize(480, 192), 2, false}}) {
    WorldMapLayers layers;
    ASSERT_FALSE(layers.matches(QSizeF(c.size), c.dpr, c.dark));
    layers.build(QSizeF(c.size), c.dpr, c.dark);
    ASSERT_TRUE(layers.matches(QSizeF(c.size), c.dpr, c.dark));
    EXPECT_FALSE(layers.matches(QSizeF(c.size), c.dpr, !c.dark));
    const QSize pixels = c.size * c.dpr;
    for (const double flow : {0.0, 0.05, 0.37, 0.5, 0.93, 0.999}) {
      const WorldMapPainter map{c.dark, flow / 2, flow};
      QImage expected(pixels, QImage::Format_ARGB32_Premultiplied), actual(pixels, QImage::Format_ARGB32_Premultiplied);
      for (QImage* image : {&expected, &actual}) {
        image->setDevicePixelRatio(c.dpr);
        image->fill(Qt::transparent);
      }
      {
        QPainter p(&expected);
        map.paint(p, QSizeF(c.size));
      }
      {
        QPainter p(&actual);
        p.setRenderHint(QPainter::SmoothPixmapTransform);  // as the scene graph paints items
        layers.paint(p, map);
      }
      int worst = 0, visible = 0, off = 0;
      for (int y = 0; y < pixels.height(); ++y) {
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
          const int d = std::max({std::abs(qRed(e[x]) - qRed(a[x])), std::abs(qGreen(e[x]) - qGreen(a[x])),
                                  std::abs(qBlue(e[x]) - qBlue(a[x])), std::abs(qAlpha(e[x]) - qAlpha(a[x]))});
          worst = std::max(worst, d);
          off += d > 2 ? 1 : 0;
          visible += qAlpha(e[x]) > 0 ? 1 : 0;
        }
      }
      const QString what = QStringLiteral("%1x%2@%3 flow %4").arg(c.size.width()).arg(c.size.height()).arg(c.dpr).arg(flow);
      EXPECT_GT(visible, 1000) << what.toStdString();
      // Rounding and the order of faint overlapping blends: a few levels on a few dozen pixels.
      EXPECT_LE(worst, 8) << what.toStdString();
      EXPECT_LE(off, 100) << what.toStdString();
    }
  }
}

// Frames blended from the prepared glow steps must match the painter's at any glow, theme
// changes included.
TEST(ShieldItem, BlendedStepsPaintWhatThePainterPaints) {
  ShieldItem item;
  item.setSize(QSizeF(200, 220));
  for (const bool dark : {false, true}) {
    item.setDark(dark);
    for (const double glow : {0.0, 0.03, 0.5, 0.71, 0.9999, 1.0}) {
      item.setGlow(glow);
      QImage expected(QSize(200, 220), QImage::Format_ARGB32_Premultiplied), actual = expected;
      expected.fill(Qt::transparent);
      actual.fill(Qt::transparent);
      {
        QPainter p(&expected);
        p.translate(20, 20);
        ShieldPainter{dark, glow}.paint(p, QSizeF(160, 180));
      }
      {
        QPainter p(&actual);
        item.paint(&p);
      }
      int worst = 0, off = 0;
      for (int y = 0; y < expected.height(); ++y) {
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
          const int d = std::max({std::abs(qRed(e[x]) - qRed(a[x])), std::abs(qGreen(e[x]) - qGreen(a[x])),
                                  std::abs(qBlue(e[x]) - qBlue(a[x])), std::abs(qAlpha(e[x]) - qAlpha(a[x]))});
          worst = std::max(worst, d);
          off += d > 2 ? 1 : 0;
        }
      }
      EXPECT_LE(worst, 8) << "dark " << dark << " glow " << glow;
      EXPECT_LE(off, 60) << "dark " << dark << " glow " << glow;
    }
  }
}

TEST(ShieldPainter, GlowOnlyOutsideAndRepaintRule) {
  ShieldPainter s{false, 1};
  QImage image(QSize(200, 220), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.translate(20, 20);
    s.paint(p, QSizeF(160, 180));
  }
  EXPECT_GT(opaquePixels(image), 1000);
  EXPECT_GT(qAlpha(image.pixel(20 + 80, 20 - 4)), 0);  // glow above the tip
  EXPECT_TRUE((ShieldPainter{false, 0.5}).shouldRepaint(ShieldPainter{false, 0.4}));
  EXPECT_TRUE((ShieldPainter{true, 0.5}).shouldRepaint(ShieldPainter{false, 0.5}));
  EXPECT_FALSE((ShieldPainter{true, 0.5}).shouldRepaint(ShieldPainter{true, 0.5}));
}

TEST(SpotlightPainter, NoTargetDrawsNothingAndTheHoleStaysClear) {
  EXPECT_EQ(opaquePixels(render(SpotlightPainter{}, QSize(100, 100))), 0);
  SpotlightPainter s{QRectF(40, 40, 20, 20), QColor(0, 0, 0, 179)};
  QImage image = render(s, QSize(100, 100));
  EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);
  EXPECT_EQ(qAlpha(image.pixel(5, 5)), 179);
  SpotlightPainter recoloured = s;
  recoloured.scrim = Qt::red;
  EXPECT_FALSE(recoloured.shouldRepaint(s));
}

TEST(ConnectHaloPainter, EveryStateDrawsAndTheBurstOnlyBetweenItsEnds) {
  for (auto status : {ConnectHaloPainter::Status::disconnected, ConnectHaloPainter::Status::connecting,
                      ConnectHaloPainter::Status::connected, ConnectHaloPainter::Status::disconnecting,
                      ConnectHaloPainter::Status::error}) {
    ConnectHaloPainter p;
    p.status = status;
    p.colorA = QColor("#3DBE7B");
    p.colorB = QColor("#C43945");
    p.spin = 0.3;
    p.ripple = 0.2;
    p.breath = 0.5;
    EXPECT_GT(opaquePixels(render(p, QSize(200, 200))), 100) << int(status);
  }
  ConnectHaloPainter c;
  c.status = ConnectHaloPainter::Status::connected;
  c.colorA = Qt::green;
  c.ripple = 0.3;
  const QImage none = render(c, QSize(200, 200));
  c.burst = 1;
  EXPECT_EQ(render(c, QSize(200, 200)), none);
  c.burst = 0.5;
  EXPECT_NE(render(c, QSize(200, 200)), none);
  ConnectHaloPainter ratio = c;
  ratio.innerRatio = 0.5;
  EXPECT_FALSE(ratio.shouldRepaint(c));
}

// The reference for frames the layers draw: the painter's frame at 4 × 4 the density,
// box-averaged down (the layers rasterise the exact area a ring covers).
QImage supersampledHalo(const ConnectHaloPainter& halo, QSizeF size, double dpr) {
  const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr)));
  QImage fine(pixels * 4, QImage::Format_ARGB32_Premultiplied);
  fine.setDevicePixelRatio(dpr * 4);
  fine.fill(Qt::transparent);
  {
    QPainter p(&fine);
    halo.paint(p, size);
  }
  QImage expected(pixels, QImage::Format_ARGB32_Premultiplied);
  expected.setDevicePixelRatio(dpr);
  for (int y = 0; y < pixels.height(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(expected.scanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int fy = 0; fy < 4; ++fy) {
        const auto* in = reinterpret_cast<const QRgb*>(fine.constScanLine(4 * y + fy)) + 4 * x;
        for (int fx = 0; fx < 4; ++fx) {
          sum[0] += qRed(in[fx]);
          sum[1] += qGreen(in[fx]);
          sum[2] += qBlue(in[fx]);
          sum[3] += qAlpha(in[fx]);
        }
      }
      out[x] = qRgba((sum[0] + 8) / 16, (sum[1] + 8) / 16, (sum[2] + 8) / 16, (sum[3] + 8) / 16);
    }
  }
  return expected;
}

QImage layeredHalo(ConnectHaloLayers& layers, const ConnectHaloPainter& halo, QSizeF size, double dpr) {
  const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr)));
  QImage actual(pixels, QImage::Format_ARGB32_Premultiplied);
  actual.setDevicePixelRatio(dpr);
  actual.fill(Qt::transparent);
  QPainter p(&actual);
  p.setRenderHint(QPainter::SmoothPixmapTransform);  // as the scene graph paints items
  layers.paint(p, halo, size, dpr);
  return actual;
}

struct HaloDifference {
  int worst = 0;     // largest channel difference after a 3 × 3 box average
  int visible = 0;   // pixels with ink in the reference
  double inkExpected = 0, inkActual = 0;
};

// Qt's stroker at one density lands a tenth of a pixel off where a ring runs diagonally, so
// against the supersampled reference pixels are compared after a 3 × 3 box average and the total
// ink must agree closely: a misplaced, wrongly sized or wrongly tinted ring is still a clear
// failure.
HaloDifference compareHalo(const QImage& expected, const QImage& actual) {
  const int w = expected.width(), h = expected.height();
  auto averaged = [&](const QImage& image, int x, int y, int shift) {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = std::clamp(x + dx, 0, w - 1), py = std::clamp(y + dy, 0, h - 1);
        sum += (reinterpret_cast<const QRgb*>(image.constScanLine(py))[px] >> shift) & 0xff;
      }
    return sum / 9;
  };
  HaloDifference r;
  for (int y = 0; y < h; ++y) {
    const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
    const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      for (const int shift : {0, 8, 16, 24}) {
        r.worst = std::max(r.worst, std::abs(averaged(expected, x, y, shift) - averaged(actual, x, y, shift)));
      }
      r.visible += qAlpha(e[x]) > 0 ? 1 : 0;
      r.inkExpected += qAlpha(e[x]);
      r.inkActual += qAlpha(a[x]);
    }
  }
  return r;
}

// The layers must paint what the painter paints, for the states they draw themselves (and hand
// the others to it): sizes, densities and a spread of ripple, burst, breath and spin values.
TEST(ConnectHaloLayers, PaintWhatThePainterPaints) {
  struct Case {
    QSizeF size;
    double dpr;
  };
  ConnectHaloLayers layers;  // one instance across cases: a size or density change must rebuild
  for (const Case& c : {Case{QSizeF(240, 240), 1}, Case{QSizeF(170, 150), 2}, Case{QSizeF(240, 240), 1.5}}) {
    const QSize pixels(static_cast<int>(std::ceil(c.size.width() * c.dpr)),
                       static_cast<int>(std::ceil(c.size.height() * c.dpr)));
    for (auto status : {ConnectHaloPainter::Status::disconnected, ConnectHaloPainter::Status::connected,
                        ConnectHaloPainter::Status::connecting, ConnectHaloPainter::Status::error}) {
      for (const double t : {0.0, 0.13, 0.5, 0.77, 0.999}) {
        ConnectHaloPainter halo;
        halo.status = status;
        halo.colorA = QColor("#3DBE7B");
        halo.colorB = t < 0.5 ? QColor("#C43945") : QColor("#6C8CFF");
        halo.ripple = t;
        halo.burst = t;
        halo.breath = t;
        halo.spin = t;
        QImage expected;
        if (!ConnectHaloLayers::handles(status)) {
          expected = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
          expected.setDevicePixelRatio(c.dpr);
          expected.fill(Qt::transparent);
          QPainter p(&expected);
          halo.paint(p, c.size);
        } else {
          expected = supersampledHalo(halo, c.size, c.dpr);
        }
        const HaloDifference d = compareHalo(expected, layeredHalo(layers, halo, c.size, c.dpr));
        const QString what = QStringLiteral("%1x%2@%3 status %4 t %5")
                                 .arg(c.size.width())
                                 .arg(c.size.height())
                                 .arg(c.dpr)
                                 .arg(int(status))
                                 .arg(t);
        EXPECT_GT(d.visible, 100) << what.toStdString();
        EXPECT_LE(d.worst, 16) << what.toStdString();
        EXPECT_NEAR(d.inkActual, d.inkExpected, 0.06 * d.inkExpected) << what.toStdString();
      }
    }
  }
}

// The spinner turning all round both ways (the tail and the head crossing the gradient's seam
// included), at several sizes and densities, with the inner ratio and colour changed alone, and
// with a connected frame with a wide burst painted in between, which must leave nothing behind.
TEST(ConnectHaloLayers, SpinnerFramesMatchThePainter) {
  struct Case {
    QSizeF size;
    double dpr;
    double innerRatio;
    const char* color;
  };
  ConnectHaloLayers layers;
  for (const Case& c : {Case{QSizeF(240, 240), 1, 0.78, "#3DBE7B"}, Case{QSizeF(170, 150), 2, 0.78, "#3DBE7B"},
                        Case{QSizeF(240, 240), 1.5, 0.78, "#6C8CFF"}, Case{QSizeF(240, 240), 1.5, 0.6, "#C43945"},
                        Case{QSizeF(96, 96), 1, 0.78, "#FFFFFF"}}) {
    for (auto status : {ConnectHaloPainter::Status::connecting, ConnectHaloPainter::Status::disconnecting}) {
      for (const double spin : {0.0, 0.07, 0.25, 0.5, 0.625, 0.77, 0.875, 0.999}) {
        ConnectHaloPainter halo;
        halo.status = status;
        halo.colorA = QColor(c.color);
        halo.colorB = QColor("#C43945");
        halo.innerRatio = c.innerRatio;
        halo.spin = spin;
        if (spin == 0.5) {
          ConnectHaloPainter burst = halo;
          burst.status = ConnectHaloPainter::Status::connected;
          burst.burst = 0.3;
          layeredHalo(layers, burst, c.size, c.dpr);
        }
        const HaloDifference d =
            compareHalo(supersampledHalo(halo, c.size, c.dpr), layeredHalo(layers, halo, c.size, c.dpr));
        const QString what = QStringLiteral("%1x%2@%3 ratio %4 status %5 spin %6")
                                 .arg(c.size.width())
                                 .arg(c.size.height())
                                 .arg(c.dpr)
                                 .arg(c.innerRatio)
                                 .arg(int(status))
                                 .arg(spin);
        EXPECT_GT(d.visible, 300) << what.toStdString();
        // Tighter than the rings' bound: the band's own parts (the sweep's fade, the cut ends,
        // the head dot) must land within a few levels of the painter's after the average. The
        // ink runs about 4 % over the reference: Qt strokes its rings that much thinner than
        // their exact area.
        EXPECT_LE(d.worst, 12) << what.toStdString();
        EXPECT_NEAR(d.inkActual, d.inkExpected, 0.06 * d.inkExpected) << what.toStdString();
      }
    }
  }
}

TEST(Confetti, ProgressBoundsAndDelays) {
  auto particles = PurchaseCelebration::generate(PurchaseCelebration::kSeed);
  MonoConfettiPainter mono{0, particles, Qt::green};
  EXPECT_EQ(opaquePixels(render(mono, QSize(300, 140))), 0);
  mono.progress = 0.5;
  EXPECT_GT(opaquePixels(render(mono, QSize(300, 140))), 50);
  mono.progress = 1;
  EXPECT_EQ(opaquePixels(render(mono, QSize(300, 140))), 0);  // painted, fully transparent

  EXPECT_DOUBLE_EQ(confettiLocalProgress(0.15, 0.15), 0);
  EXPECT_DOUBLE_EQ(confettiLocalProgress(1, 0.15), 1);
  EXPECT_GT(confettiLocalProgress(0.16, 0.15), 0);

  std::mt19937_64 random(7);
  ConfettiPainter two{0.4, RewardCelebration::generate(random), QColor("#C43945"), QColor("#D88759")};
  EXPECT_GT(opaquePixels(render(two, QSize(300, 140))), 50);
}

TEST(Celebrations, PurchaseBurstsAreIdenticalRewardBurstsDiffer) {
  PurchaseCelebration a, b;
  ASSERT_EQ(a.particleCount(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_DOUBLE_EQ((*a.particles())[i].angle, (*b.particles())[i].angle);
    EXPECT_DOUBLE_EQ((*a.particles())[i].distance, (*b.particles())[i].distance);
  }
  for (const auto& p : *a.particles()) {
    EXPECT_GE(p.distance, 50);
    EXPECT_LT(p.distance, 110);
    EXPECT_GE(p.radius, 4);
    EXPECT_LT(p.radius, 8);
    EXPECT_LT(p.delay, 0.15);
  }
  RewardCelebration r1, r2;
  ASSERT_EQ(r1.particleCount(), 18);
  EXPECT_NE((*r1.particles())[0].angle, (*r2.particles())[0].angle);
}

// The entrance (480 ms) and the header's burst (1.2 s) play once from start(), on Qt's animation
// clock (stepped by hand here), each announcing its own steps; a second start() replays nothing.
TEST(Celebrations, StartPlaysTheEntranceAndTheHeaderOnce) {
  auto step = [](int ms) {
    test::pumpEvents();
    test::animationDriver().step(ms);
    test::pumpEvents();
  };
  test::animationDriver();  // installed before anything starts
  RewardCelebration celebration;
  QSignalSpy entrance(&celebration, &CelebrationState::entranceChanged);
  QSignalSpy header(&celebration, &CelebrationState::headerChanged);
  celebration.start();
  step(240);
  EXPECT_DOUBLE_EQ(celebration.entrance(), 0.5);
  EXPECT_DOUBLE_EQ(celebration.header(), 0.2);
  step(240);
  EXPECT_DOUBLE_EQ(celebration.entrance(), 1);
  EXPECT_DOUBLE_EQ(celebration.header(), 0.4);
  const qsizetype entranceSteps = entrance.count();
  EXPECT_GT(entranceSteps, 0);
  celebration.start();
  step(720);
  EXPECT_DOUBLE_EQ(celebration.entrance(), 1);
  EXPECT_EQ(entrance.count(), entranceSteps);  // finished: no more steps
  EXPECT_DOUBLE_EQ(celebration.header(), 1);
  EXPECT_GT(header.count(), entranceSteps);
}

TEST(MenuAnchorLayout, StaysEightPixelsInside) {
  MenuAnchorLayout anchor{0, 100, 700, 0};  // anchored far left of an 800-wide overlay
  EXPECT_EQ(anchor.position(QSizeF(800, 600), QSizeF(240, 200)), QPointF(8, 100));
  MenuAnchorLayout low{0, 550, 20, 0};
  EXPECT_EQ(low.position(QSizeF(800, 600), QSizeF(240, 200)), QPointF(540, 392));
  EXPECT_EQ(low.position(QSizeF(800, 150), QSizeF(240, 200)).y(), 8);  // taller than the room
  EXPECT_FALSE(anchor.shouldRelayout(anchor));
}

TEST(CountryFlag, TwoLettersBecomeRegionalIndicators) {
  EXPECT_EQ(CountryFlag::emoji("JP"), QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"));
  for (const char* code : {"", "X", "XX", "USA"}) EXPECT_EQ(CountryFlag::emoji(code), QString::fromUtf8("🌐")) << code;
}

TEST(LatencyBadgeStyle, LevelsAndLabels) {
  LatencyBadgeStyle style;
  struct Case {
    QVariant ms;
    bool maintenance;
    const char* kind;
  } cases[] = {
      {QVariant(), false, "none"},   {QVariant(0), false, "none"},   {QVariant(1), false, "good"},
      {QVariant(200), false, "good"}, {QVariant(201), false, "medium"}, {QVariant(400), false, "medium"},
      {QVariant(401), false, "poor"}, {QVariant(), true, "maintenance"}, {QVariant(120), true, "good"},
  };
  for (const auto& c : cases) EXPECT_EQ(style.chipKind(c.ms, c.maintenance), c.kind) << c.ms.toInt();
  EXPECT_EQ(LatencyBadgeStyle::label(499), "499ms");
  EXPECT_EQ(LatencyBadgeStyle::label(500), "500+ms");
}
