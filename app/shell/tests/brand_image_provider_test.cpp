#include "app/shell/theme/brand_image_provider.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <QQmlContext>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/shell/i18n/app_translations.h"
#include "app/shell/theme/app_palette.h"
#include "app/foundation/boot_orchestrator.h"
#include "qml_scene.h"
#include "quiet_boot_steps.h"

namespace vosk {
namespace {

using test::QmlScene;

QImage wordmarkFile(const QString& locale, int scale) { return QImage(BrandImageProvider::wordmarkPath(locale, scale), "png"); }

// Rows of the image that hold ink, and the colour of the most opaque pixel.
struct Ink {
  int top = -1, bottom = -1, pixels = 0;
  QColor strongest;
};
Ink inkOf(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  Ink ink;
  int best = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (!qAlpha(p)) continue;
      ++ink.pixels;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      if (qAlpha(p) > best) {
        best = qAlpha(p);
        ink.strongest = QColor::fromRgba(p);
      }
    }
  return ink;
}

// On an opaque scene: pixels that differ from the backdrop (the top-left pixel), and the one
// farthest from it.
Ink inkOnBackdrop(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const QRgb backdrop = image.pixel(0, 0);
  auto distance = [backdrop](QRgb p) {
    return std::abs(qRed(p) - qRed(backdrop)) + std::abs(qGreen(p) - qGreen(backdrop)) + std::abs(qBlue(p) - qBlue(backdrop));
  };
  Ink ink;
  int best = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int d = distance(image.pixel(x, y));
      if (!d) continue;
      ++ink.pixels;
      if (d > best) {
        best = d;
        ink.strongest = QColor(image.pixel(x, y));
      }
    }
  return ink;
}

TEST(BrandWordmark, EveryLocaleIsRenderedAtEveryScaleOnItsLineBox) {
  for (const QString& locale : AppTranslations::supportedLocales()) {
    SCOPED_TRACE(locale.toStdString());
    const QImage one = wordmarkFile(locale, 1);
    ASSERT_FALSE(one.isNull());
    for (int scale : BrandImageProvider::kWordmarkScales) {
      const QImage image = wordmarkFile(locale, scale);
      ASSERT_FALSE(image.isNull()) << scale;
      EXPECT_EQ(image.height(), BrandImageProvider::kWordmarkHeight * scale);
      EXPECT_EQ(image.width(), one.width() * scale);
      const Ink ink = inkOf(image);
      // Real glyphs, clear of both edges: the text fits its box at every scale.
      EXPECT_GT(ink.pixels, 40 * scale * scale);
      EXPECT_GT(ink.top, 0);
      EXPECT_LT(ink.bottom, image.height() - 1);
    }
  }
}

TEST(BrandWordmark, IsServedTintedFromTheRenderingThatNeedsNoEnlarging) {
  BrandImageProvider provider;
  const QImage twice = wordmarkFile("zh_CN", 2);
  struct Case {
    int requestedHeight;
    int expectedHeight;
    int expectedWidth;
  } cases[] = {
      {0, 32, twice.width() / 2},       // nothing asked: the 1× rendering as drawn
      {32, 32, twice.width() / 2},
      {64, 64, twice.width()},          // a 2× screen gets the 2× rendering unscaled
      {48, 48, qRound(twice.width() * 0.75)},  // 1.5×: the 2× rendering shrunk
      {200, 200, qRound(twice.width() / 64.0 * 200)},  // beyond 3×: the largest, enlarged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestedHeight);
    QSize natural;
    const QImage image = provider.requestImage("wordmark/zh_CN/1a2b3c", &natural, QSize(0, c.requestedHeight));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(natural, QSize(twice.width() / 2, 32));
    EXPECT_EQ(image.height(), c.expectedHeight);
    EXPECT_NEAR(image.width(), c.expectedWidth, 1);
    const Ink ink = inkOf(image);
    EXPECT_EQ(ink.strongest.rgb(), QColor("#1a2b3c").rgb());
  }
}

// The theme blend asks one provider for the wordmark in a new colour at every tick: each answer
// has its own colour, none left behind by an earlier one on the shared rendering.
TEST(BrandWordmark, EachColourInTurnIsTintedFromTheUntouchedRendering) {
  BrandImageProvider provider;
  for (const int height : {0, 32, 48}) {
    QImage first;
    for (const char* colour : {"1a2b3c", "f5f1ee", "c43945", "1a2b3c"}) {
      SCOPED_TRACE(std::string(colour) + " at " + std::to_string(height));
      QSize natural;
      const QImage image = provider.requestImage(QStringLiteral("wordmark/en_US/") + colour, &natural, QSize(0, height));
      ASSERT_FALSE(image.isNull());
      const QColor expected = QColor::fromString(QStringLiteral("#") + colour);
      const Ink ink = inkOf(image);
      EXPECT_EQ(ink.strongest.rgb(), expected.rgb());
      if (first.isNull()) first = image;
    }
    // The same colour asked again is the same image.
    EXPECT_EQ(provider.requestImage("wordmark/en_US/1a2b3c", nullptr, QSize(0, height)), first);
  }
}

TEST(BrandWordmark, UnknownLocalesColoursAndIdsFallBackOrFailQuietly) {
  BrandImageProvider provider;
  QSize size;
  const QImage english = provider.requestImage("wordmark/en_US/000000", &size, QSize());
  const QImage unknown = provider.requestImage("wordmark/xx_YY/000000", &size, QSize());
  EXPECT_EQ(unknown, english);
  const QImage badColour = provider.requestImage("wordmark/en_US/not-a-colour", &size, QSize());
  EXPECT_EQ(inkOf(badColour).strongest.rgb(), QColor(Qt::black).rgb());

  size = QSize(1, 1);
  EXPECT_TRUE(provider.requestImage("../secrets", &size, QSize()).isNull());
  EXPECT_FALSE(size.isValid());
  // Only the bundled renderings can be named: anything else is the fallback.
  EXPECT_EQ(provider.requestImage("wordmark/../../etc/passwd/000000", &size, QSize()), english);
}

TEST(BrandLogo, IsScaledToTheRequestedSizeKeepingItsShape) {
  BrandImageProvider provider;
  QSize natural;
  const QImage full = provider.requestImage("logo", &natural, QSize());
  ASSERT_FALSE(full.isNull());
  EXPECT_EQ(full.size(), natural);
  const QImage small = provider.requestImage("logo", &natural, QSize(48, 48));
  EXPECT_EQ(small.size(), natural.scaled(48, 48, Qt::KeepAspectRatio));
  const QImage tight = provider.requestImage("logo_tight", &natural, QSize(0, 40));
  EXPECT_EQ(tight.height(), 40);
}

QImage logoOriginal(const QString& id) { return QImage(QStringLiteral(":/assets/images/") + id + QStringLiteral(".png"), "png"); }

// Largest difference of any channel between two images of one size, compared unpremultiplied.
int largestDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int largest = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      largest = std::max({largest, std::abs(qAlpha(p) - qAlpha(q)),
                          qAlpha(p) && qAlpha(q) ? std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                                             std::abs(qBlue(p) - qBlue(q))})
                                                 : 0});
    }
  return largest;
}

// The boot screens' logo at every screen scale comes from its build-time rendering as drawn, and
// that rendering looks like the original shrunk at run time.
TEST(BrandLogo, PreRenderedSizesAreServedUnscaledAtEveryScale) {
  BrandImageProvider provider;
  for (const QString id : {QStringLiteral("logo"), QStringLiteral("logo_tight")}) {
    const QImage original = logoOriginal(id);
    ASSERT_FALSE(original.isNull());
    for (int size : BrandImageProvider::kLogoSizes)
      for (int scale : BrandImageProvider::kLogoScales) {
        SCOPED_TRACE(QStringLiteral("%1 %2 px at %3x").arg(id).arg(size).arg(scale).toStdString());
        const QImage rendered(BrandImageProvider::logoPath(id, size, scale), "png");
        ASSERT_FALSE(rendered.isNull());
        QSize natural;
        const QImage image = provider.requestImage(id, &natural, QSize(size * scale, size * scale));
        EXPECT_EQ(natural, original.size());
        EXPECT_EQ(image.size(), QSize(size * scale, size * scale));
        // Decoded from the file, not scaled: the very pixels and the file's own format.
        EXPECT_EQ(image.format(), rendered.format());
        EXPECT_EQ(image, rendered);
        const QImage atRunTime = original.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(largestDifference(image, atRunTime), 1);
      }
  }
}

TEST(BrandLogo, OtherSizesAreScaledFromTheOriginal) {
  BrandImageProvider provider;
  const QImage original = logoOriginal("logo");
  const QSize cases[] = {
      QSize(),          // nothing asked: the artwork as drawn
      QSize(48, 48),    // a size no screen was rendered for
      QSize(144, 144),  // the splash at 1.5×
      QSize(0, 40),     // one side only
      QSize(97, 97),
  };
  for (const QSize& requested : cases) {
    SCOPED_TRACE(testing::Message() << requested.width() << "x" << requested.height());
    QSize natural;
    const QImage image = provider.requestImage("logo", &natural, requested);
    EXPECT_EQ(natural, original.size());
    const QSize expected = requested.isValid() && !requested.isNull()
                               ? (requested.width() ? requested : QSize(requested.height(), requested.height()))
                               : original.size();
    ASSERT_EQ(image.size(), expected);
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              original.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
}

// The start screen shows the wordmark of the current language in the theme's text colour, and
// follows both live.
TEST(BrandWordmark, StartScreenFollowsLanguageAndTheme) {
  AppTranslations::instance().setLocale("zh_CN");
  test::QuietSteps steps;
  BootOrchestrator boot(&steps);
  QmlScene qml(QSize(768, 720));
  qml.engine.rootContext()->setContextProperty(QStringLiteral("bootUnderTest"), &boot);
  QQuickItem* root = qml.load(R"QML(import QtQuick
import "../boot"
Item { SplashPage { anchors.fill: parent; orchestrator: bootUnderTest } })QML");
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  auto wordmark = [&]() -> QQuickItem* {
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
      for (QQuickItem* child : item->childItems()) {
        if (child->property("source").toUrl().toString().startsWith("image://brand/wordmark/")) return child;
        if (QQuickItem* found = find(child)) return found;
      }
      return nullptr;
    };
    return find(root);
  };
  QQuickItem* image = wordmark();
  ASSERT_NE(image, nullptr);
  auto check = [&](const char* locale) {
    SCOPED_TRACE(locale);
    EXPECT_TRUE(image->property("source").toUrl().toString().contains(QString("/") + locale + "/"));
    EXPECT_EQ(image->property("status").toInt(), 1);  // Image.Ready
    EXPECT_EQ(image->height(), BrandImageProvider::kWordmarkHeight);
    EXPECT_EQ(image->width(), wordmarkFile(locale, 1).width());
    const QRectF box = image->mapRectToScene(QRectF(0, 0, image->width(), image->height()));
    const QImage frame = qml.render();
    test::saveSnapshot(frame, QStringLiteral("start_screen_%1_%2").arg(locale, qml.theme.dark() ? "dark" : "light"));
    const Ink ink = inkOnBackdrop(frame.copy(box.toAlignedRect()));
    EXPECT_GT(ink.pixels, 40);
    EXPECT_EQ(ink.strongest.rgb(), qml.theme.palette()->textPrimary().rgb());
  };
  check("zh_CN");
  qml.theme.setDark(true);
  check("zh_CN");
  AppTranslations::instance().setLocale("en_US");
  check("en_US");
  qml.theme.setDark(false);
  AppTranslations::instance().setLocale("zh_CN");
}

}  // namespace
}  // namespace vosk
