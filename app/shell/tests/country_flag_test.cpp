// The country flags: the codes that have an image, the images served to QML at the sizes drawn at
// build time and at others, the menu icons, and the QML component with its globe.
#include <QIcon>
#include <QImage>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/shell/components/country_flag.h"
#include "app/shell/components/flag_image_provider.h"
#include "qml_scene.h"

namespace vosk {
namespace {

using test::QmlScene;

// Roughly red: the disc of Japan's flag, the field of China's.
bool reddish(QRgb p) { return qRed(p) > 170 && qGreen(p) < 90 && qBlue(p) < 90; }
bool whitish(QRgb p) { return qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225; }

TEST(CountryFlagCodes, OnlyTwoLetterCodesWithAFlagGetAnImageAndEveryOtherCodeTheGlobeIcon) {
  struct Case {
    const char* code;
    const char* image;  // "" = the globe
  };
  const Case cases[] = {
      {"JP", "jp"}, {"jp", "jp"}, {"Gb", "gb"}, {"US", "us"},
      {"XX", ""},   {"xx", ""},   {"ZZ", ""},   // the globe's own name; the set's placeholder
      {"", ""},     {"J", ""},    {"JPN", ""},  {"1A", ""}, {"J ", ""}, {"../", ""},
  };
  for (const Case& c : cases) {
    const QString code = QString::fromUtf8(c.code);
    EXPECT_EQ(CountryFlag::imageCode(code), QString::fromUtf8(c.image)) << c.code;
    const QString icon = CountryFlag::iconPath(code);
    EXPECT_EQ(icon, QStringLiteral(":/assets/icons/flags/%1.png").arg(*c.image ? c.image : "xx")) << c.code;
    EXPECT_FALSE(QImage(icon).isNull()) << c.code;
  }
  // Letters outside ASCII are not country codes either.
  EXPECT_EQ(CountryFlag::imageCode(QStringLiteral("ÄB")), QString());
}

TEST(CountryFlagCodes, MenuIconsAreSixteenPixelsWithSharperRenderingsForHighDensityScreens) {
  for (const char* code : {"JP", "XX", "??"}) {
    const QIcon icon = CountryFlag::menuIcon(QString::fromLatin1(code));
    ASSERT_FALSE(icon.isNull()) << code;
    for (qreal dpr : {1.0, 2.0, 3.0}) {
      const QPixmap pixmap = icon.pixmap(QSize(16, 16), dpr);
      EXPECT_EQ(pixmap.size(), QSize(16, 16) * dpr) << code << " @" << dpr;
      EXPECT_EQ(pixmap.devicePixelRatio(), dpr) << code;
    }
  }
  // The flag is centred in its square, 16 × 12; the globe fills the square.
  const QImage jp = CountryFlag::menuIcon(QStringLiteral("JP")).pixmap(QSize(16, 16), 2.0).toImage();
  ASSERT_EQ(jp.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(jp.pixel(16, 1)), 0);
  EXPECT_TRUE(reddish(jp.pixel(16, 16)));
  EXPECT_TRUE(whitish(jp.pixel(6, 16)));
}

TEST(FlagImages, TheSizesDrawnAtBuildTimeAreServedAsDrawn) {
  FlagImageProvider provider;
  for (const FlagImageProvider::Size& s : FlagImageProvider::kSizes) {
    for (int scale : FlagImageProvider::kScales) {
      const QString id = QStringLiteral("jp/%1x%2r%3").arg(s.width).arg(s.height).arg(s.radius);
      QSize natural;
      const QImage image = provider.requestImage(id, &natural, QSize(s.width, s.height) * scale);
      ASSERT_EQ(image.size(), QSize(s.width, s.height) * scale) << id.toStdString() << " @" << scale;
      EXPECT_EQ(image, QImage(FlagImageProvider::path(QStringLiteral("jp"), s, scale), "png"));
      EXPECT_EQ(natural, QSize(s.width, s.height));
      // A white field with the red disc in the middle, and transparent rounded corners.
      EXPECT_TRUE(reddish(image.pixel(image.width() / 2, image.height() / 2)));
      EXPECT_TRUE(whitish(image.pixel(image.width() / 2, 2 * scale)));
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
  }
}

TEST(FlagImages, OtherSizesAreScaledAndBadIdsGiveNoImage) {
  FlagImageProvider provider;
  const QImage wide = provider.requestImage(QStringLiteral("jp/48x30r4"), nullptr, QSize(96, 60));
  ASSERT_EQ(wide.size(), QSize(96, 60));
  EXPECT_TRUE(reddish(wide.pixel(48, 30)));
  // No requested size: the logical size.
  EXPECT_EQ(provider.requestImage(QStringLiteral("cn/20x14r2"), nullptr, QSize()).size(), QSize(20, 14));

  for (const char* id : {"zz/36x26r5", "xx/36x26r5", "JP/36x26r5", "jp", "jp/", "jp/36x26", "jp/0x26r5", "jp/36x0r5",
                         "jp/36x26r5/..", "../../etc/36x26r5", "jp/99999x26r5", "", "jp/-3x26r5"}) {
    QSize natural(-1, -1);
    EXPECT_TRUE(provider.requestImage(QString::fromLatin1(id), &natural, QSize(72, 52)).isNull()) << id;
  }
  EXPECT_TRUE(provider.requestImage(QStringLiteral("jp/36x26r5"), nullptr, QSize(60000, 40000)).isNull());
  EXPECT_TRUE(provider.requestImage(QStringLiteral("jp/4000x3000r5"), nullptr, QSize()).isNull());
}

class FlagComponent : public ::testing::Test {
 protected:
  QmlScene qml{QSize(120, 60)};
  QQuickItem* root = nullptr;
  QQuickItem* flag = nullptr;

  void load(const char* code) {
    QByteArray doc = R"QML(import QtQuick
import Vosk.Shell
Rectangle {
    color: "#808080"
    CountryFlagImage { objectName: "flag"; x: 20; y: 10; width: 36; height: 26; radius: 5; code: "%CODE%" }
}
)QML";
    doc.replace("%CODE%", code);
    root = qml.load(doc);
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    flag = QmlScene::findByProperty(root, "objectName", QStringLiteral("flag"));
    ASSERT_NE(flag, nullptr);
  }
};

TEST_F(FlagComponent, ShowsTheFlagAndFollowsTheCode) {
  load("JP");
  EXPECT_TRUE(flag->property("showsFlag").toBool());
  QImage frame = qml.render().convertToFormat(QImage::Format_RGB32);
  test::saveSnapshot(frame, QStringLiteral("country_flag_jp"));
  EXPECT_TRUE(reddish(frame.pixel(38, 23)));
  EXPECT_TRUE(whitish(frame.pixel(24, 23)));

  flag->setProperty("code", QStringLiteral("cn"));
  frame = qml.render().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(reddish(frame.pixel(50, 30)));  // China's red field where Japan's is white
}

TEST_F(FlagComponent, ACodeWithoutAFlagShowsTheGlobe) {
  for (const char* code : {"XX", "", "Q1", "ZZ"}) {
    load(code);
    EXPECT_FALSE(flag->property("showsFlag").toBool()) << code;
    const QImage frame = qml.render().convertToFormat(QImage::Format_RGB32);
    // Not the backdrop: the muted box with the globe glyph, and nothing red.
    int glyph = 0;
    for (int y = 12; y < 34; ++y)
      for (int x = 22; x < 54; ++x) {
        EXPECT_FALSE(reddish(frame.pixel(x, y))) << code;
        if (frame.pixel(x, y) != frame.pixel(23, 12)) ++glyph;
      }
    EXPECT_GT(glyph, 20) << code;
  }
}

}  // namespace
}  // namespace vosk
