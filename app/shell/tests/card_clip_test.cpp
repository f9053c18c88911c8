// AppCard clips its child and footer to its rounded corners on the software renderer: pixels
// outside the outline show what lies behind the card, pixels inside show the content.
#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/components/fade_mask_item.h"
#include "app/shell/components/rounded_mask_item.h"
#include "qml_scene.h"

using namespace vosk;
using namespace vosk::test;

namespace {

constexpr int kX = 20, kY = 20, kW = 200, kH = 120, kR = 16;
const QColor kFill("#00A0FF");  // contrasts with every surface and background colour

struct Case {
  const char* name;
  const char* card;         // the AppCard, at (kX, kY), kW × kH
  bool topFilled;           // the content covers the top corners
  bool bottomFilled;        // … and the bottom ones
};

const Case kCases[] = {
    {"footer", R"QML(AppCard { x: 20; y: 20; width: 200; height: 120
        Item { width: parent.width; height: 40 }
        footer: Rectangle { height: 120 - 72; color: "#00A0FF" } })QML", false, true},
    {"full_bleed_child", R"QML(AppCard { x: 20; y: 20; width: 200; height: 120; insets: 0
        Rectangle { width: 200; height: 120; color: "#00A0FF" } })QML", true, true},
    {"full_bleed_child_and_footer", R"QML(AppCard { x: 20; y: 20; width: 200; height: 120; insets: 0
        Rectangle { width: 200; height: 70; color: "#00A0FF" }
        footer: Rectangle { height: 50; color: "#00A0FF" } })QML", true, true},
};

QByteArray sceneOf(const Case& c) {
  return QByteArray("import QtQuick\nimport Vosk.Shell\nRectangle { color: AppPalette.background\n") + c.card + "\n}\n";
}

// Checks the four corner squares of the card: pixels clearly outside the arc show the
// background, pixels clearly inside show the fill (or the card's surface where the content
// does not reach). Returns the number of wrong pixels.
int wrongCornerPixels(const QImage& image, const Case& c, QColor background, QColor surface, std::string* first) {
  int wrong = 0;
  const struct { int cx, cy, sx, sy; bool filled; } corners[] = {
      {kX + kR, kY + kR, -1, -1, c.topFilled},
      {kX + kW - kR, kY + kR, 1, -1, c.topFilled},
      {kX + kR, kY + kH - kR, -1, 1, c.bottomFilled},
      {kX + kW - kR, kY + kH - kR, 1, 1, c.bottomFilled},
  };
  for (const auto& k : corners) {
    for (int dy = 0; dy < kR; ++dy) {
      for (int dx = 0; dx < kR; ++dx) {
        const int px = k.sx < 0 ? k.cx - 1 - dx : k.cx + dx;
        const int py = k.sy < 0 ? k.cy - 1 - dy : k.cy + dy;
        const double d = std::hypot(dx + 0.5, dy + 0.5);
        QColor expected;
        if (d > kR + 1) expected = background;
        else if (d < kR - 1) expected = k.filled ? kFill : surface;
        else continue;  // the anti-aliased or stepped edge itself
        if (QColor(image.pixel(px, py)).rgb() != expected.rgb()) {
          if (wrong++ == 0 && first)
            *first = QStringLiteral("(%1,%2) is %3, expected %4")
                         .arg(px).arg(py).arg(QColor(image.pixel(px, py)).name(), expected.name()).toStdString();
        }
      }
    }
  }
  return wrong;
}

}  // namespace

TEST(AppCardClip, ContentStopsAtTheRoundedCornersInBothThemes) {
  for (const bool dark : {false, true}) {
    for (const Case& c : kCases) {
      QmlScene scene(QSize(240, 160));
      scene.theme.setDark(dark);
      scene.advance(400);
      ASSERT_NE(scene.load(sceneOf(c)), nullptr) << scene.errors().toStdString();
      scene.advance(50);
      const QImage image = scene.render();
      saveSnapshot(image, QStringLiteral("card_clip_%1_%2").arg(c.name, dark ? "dark" : "light"));
      const AppPalette::Colors colors = dark ? AppPalette::darkColors() : AppPalette::lightColors();
      std::string first;
      EXPECT_EQ(wrongCornerPixels(image, c, colors.background, colors.surface, &first), 0)
          << c.name << (dark ? " dark: " : " light: ") << first;
      // The content itself is drawn (not masked away): the middle shows the fill.
      EXPECT_EQ(QColor(image.pixel(kX + kW / 2, kY + kH - 10)).rgb(), kFill.rgb()) << c.name;
    }
  }
}

TEST(AppCardClip, StripsCoverTheRoundedOutlineWithoutOverlap) {
  for (const double dpr : {1.0, 1.5, 2.0}) {
    const double w = 300, h = 90, r = 16;
    const auto strips = RoundedMaskItem::strips(w, h, r, dpr);
    double area = 0, y = 0;
    for (const QRectF& s : strips) {
      EXPECT_NEAR(s.top(), y, 1e-9) << "rows are contiguous at dpr " << dpr;
      EXPECT_NEAR(s.left() + s.right(), w, 1e-9) << "strips are centred";
      y = s.bottom();
      area += s.width() * s.height();
    }
    EXPECT_NEAR(y, h, 1e-9);
    // The rounded rectangle's area, up to one device pixel per row of the corner bands.
    const double exact = w * h - (4 - M_PI) * r * r;
    EXPECT_NEAR(area, exact, 4 * std::ceil(r * dpr) / (dpr * dpr)) << "dpr " << dpr;
  }
  // Only the bottom pair rounded (a footer): the top rows span the full width.
  const auto bottomOnly = RoundedMaskItem::strips(300, 40, 16, 2, false, true);
  EXPECT_EQ(bottomOnly.front(), QRectF(0, 0, 300, 40 - 16));
  EXPECT_GT(bottomOnly.back().left(), 0);
  EXPECT_NEAR(bottomOnly.back().bottom(), 40, 1e-9);
  // A radius larger than the room is limited to it; empty sizes give nothing.
  for (const QRectF& s : RoundedMaskItem::strips(40, 20, 50, 1)) EXPECT_GE(s.width(), 0);
  for (const QRectF& s : RoundedMaskItem::strips(40, 10, 50, 1, false, true)) EXPECT_GE(s.width(), 0);
  EXPECT_TRUE(RoundedMaskItem::strips(0, 20, 16, 1).empty());
}

TEST(AppCardClip, MaskedContentFollowsItsChanges) {
  QmlScene scene(QSize(240, 160));
  scene.theme.switchTo(false, AppTheme::Transition::immediate);
  QQuickItem* root = scene.load(sceneOf(kCases[0]));
  ASSERT_NE(root, nullptr) << scene.errors().toStdString();
  (void)scene.render();
  QQuickItem* footer = QmlScene::findByProperty(root, "color", kFill);
  ASSERT_NE(footer, nullptr);
  const QColor red("#E02020");
  footer->setProperty("color", red);
  const QImage image = scene.render();
  EXPECT_EQ(QColor(image.pixel(kX + kW / 2, kY + kH - 10)).rgb(), red.rgb());
  EXPECT_EQ(QColor(image.pixel(kX + 1, kY + kH - 2)).rgb(), AppPalette::lightColors().background.rgb());
}

TEST(FadeMask, ColumnsKeepTheStartOpaqueAndFadeToNothingAtTheRightEdge) {
  for (const double dpr : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(dpr);
    const double w = 300, h = 40;
    const auto slices = FadeMaskItem::columns(w, h, 0.82, dpr);
    ASSERT_GE(slices.size(), 2u);
    EXPECT_EQ(slices.front().opacity, 1.0);
    EXPECT_NEAR(slices.front().rect.right(), 0.82 * w, 1 / dpr);
    double x = 0, previous = 2;
    for (const auto& s : slices) {
      EXPECT_NEAR(s.rect.left(), x, 1e-9) << "columns are contiguous";
      EXPECT_EQ(s.rect.height(), h);
      EXPECT_LT(s.opacity, previous) << "the opacity only falls";
      previous = s.opacity;
      x = s.rect.right();
    }
    EXPECT_NEAR(x, w, 1e-9);
    EXPECT_LT(slices.back().opacity, 0.02);
    // Halfway through the fade, about half.
    for (const auto& s : slices)
      if (s.rect.contains(QPointF(0.91 * w, 1))) EXPECT_NEAR(s.opacity, 0.5, 0.02);
  }
  EXPECT_TRUE(FadeMaskItem::columns(0, 40, 0.82, 1).empty());
  EXPECT_EQ(FadeMaskItem::columns(100, 10, 1.0, 1).size(), 1u) << "no fade: one opaque slice";
  EXPECT_EQ(FadeMaskItem::columns(10, 10, 0.0, 1).size(), 10u) << "all fade: a column per pixel";
}

TEST(FadeMask, TheLayerFadesIntoWhatLiesBehindIt) {
  QmlScene scene(QSize(240, 60));
  scene.theme.switchTo(false, AppTheme::Transition::immediate);
  QQuickItem* root = scene.load(R"QML(import QtQuick
import Vosk.Shell
Rectangle { color: "white"
    Rectangle { x: 20; y: 10; width: 200; height: 40; color: "#00A0FF"
        layer.enabled: true
        layer.textureMirroring: ShaderEffectSource.NoMirroring
        layer.effect: Component { FadeMask { fadeFrom: 0.5 } }
        Rectangle { width: parent.width; height: 10; color: "#E02020" } } })QML");
  ASSERT_NE(root, nullptr) << scene.errors().toStdString();
  scene.advance(50);
  const QImage image = scene.render();
  saveSnapshot(image, QStringLiteral("fade_mask"));
  EXPECT_EQ(QColor(image.pixel(20 + 60, 30)).rgb(), kFill.rgb()) << "opaque before the fade";
  EXPECT_EQ(QColor(image.pixel(20 + 60, 15)).rgb(), QColor("#E02020").rgb()) << "the right way up";
  const QColor half(image.pixel(20 + 150, 30));
  EXPECT_NEAR(half.red(), 128, 12) << "half way through the fade, half of each";
  EXPECT_NEAR(half.blue(), 255, 2);
  const QColor end(image.pixel(20 + 199, 30));
  EXPECT_GT(end.red(), 245) << "nothing at the right edge";
}
