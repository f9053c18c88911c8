// The invitation page's scrolling boxes offscreen: the commission records and the codes fade
// out where they cut rows at their top and bottom edges (and only there), and their row
// dividers are drawn a whole pixel thick.
#include "app/referral/referral_screens.h"
#include "app/shell/tests/qml_scene.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

QByteArray boxScene(int rows, double y) {
  QByteArray records;
  for (int i = 0; i < rows; ++i)
    records += "{ time: '2026-12-0" + QByteArray::number(1 + i % 9) + " 10:00', code: 'VOSK" + QByteArray::number(i) +
               "', amountText: '+1.00' }, ";
  return R"QML(import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Referral
import "qrc:/referral/qml/invite"
Rectangle {
    color: AppPalette.background
    CommissionBox {
        objectName: "box"
        x: 20; y: )QML" + QByteArray::number(y) + R"QML(; width: parent.width - 40
        controller: QtObject {
            property var records: [)QML" + records + R"QML(]
            property bool loadingMore: false
            property bool hasMore: false
            function onScrolled(offset, extent, threshold) {}
        }
    }
})QML";
}

QQuickItem* child(QQuickItem* from, const char* type) {
  for (QQuickItem* item : from->childItems()) {
    if (QByteArray(item->metaObject()->className()).startsWith(type)) return item;
    if (QQuickItem* found = child(item, type)) return found;
  }
  return nullptr;
}

// The largest difference of any channel from `colour` along one pixel row of `area`.
int rowDeviation(const QImage& image, int y, int left, int right, QColor colour) {
  int worst = 0;
  for (int x = left; x < right; ++x) {
    const QColor c = image.pixelColor(x, y);
    worst = std::max({worst, std::abs(c.red() - colour.red()), std::abs(c.green() - colour.green()),
                      std::abs(c.blue() - colour.blue())});
  }
  return worst;
}

}  // namespace

// Scrolled so that one edge cuts through a row's icon tile, the pixel rows along both edges are
// the box's own colour: the cut content is faded out rather than sliced off.
TEST(InviteBoxes, ScrolledRecordsFadeOutAtTheEdgesThatCutThem) {
  ReferralScreens::registerTypes();
  const struct {
    double contentY;
    bool topHidden;
    bool bottomHidden;
  } cases[] = {{0, false, true}, {64 * 2 + 2 + 30, true, true}, {65 + 2, true, true}, {1e6, true, false}};
  for (const auto& c : cases) {
    QmlScene qml(QSize(420, 420));
    QQuickItem* root = qml.load(boxScene(12, 20.4));
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(100);
    auto* list = qobject_cast<QQuickItem*>(child(root, "QQuickListView"));
    ASSERT_NE(list, nullptr);
    const double end = list->property("contentHeight").toDouble() - list->height();
    list->setProperty("contentY", std::min(c.contentY, end));
    qml.advance(100);
    auto* top = root->findChild<QQuickItem*>("topEdgeFade");
    auto* bottom = root->findChild<QQuickItem*>("bottomEdgeFade");
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->isVisible(), c.topHidden) << c.contentY;
    EXPECT_EQ(bottom->isVisible(), c.bottomHidden) << c.contentY;

    const QImage image = qml.render();
    saveSnapshot(image, QStringLiteral("invite_commission_box_%1").arg(int(c.contentY)));
    const QRectF box = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    const QColor surface = qml.theme.palette()->property("surface").value<QColor>();
    // Inside the rounded corners, along the first and last whole pixel rows of the box.
    const int left = int(box.left()) + 16, right = int(box.right()) - 16;
    if (c.topHidden) EXPECT_LT(rowDeviation(image, int(std::ceil(box.top())), left, right, surface), 12) << c.contentY;
    if (c.bottomHidden)
      EXPECT_LT(rowDeviation(image, int(std::floor(box.bottom())) - 1, left, right, surface), 12) << c.contentY;
    // The rows themselves still show in the middle.
    EXPECT_GT(pixelsDifferentFromCorner(image, box.toAlignedRect().adjusted(0, 40, 0, -40)), 500) << c.contentY;
  }
}

// Every divider between the records covers a whole pixel row at a fractional box position
// (a 0.8 px line between pixel centres was dropped by the GPU renderer).
TEST(InviteBoxes, RecordDividersCoverAPixelRow) {
  ReferralScreens::registerTypes();
  for (const double y : {20.0, 20.3, 20.6, 20.9}) {
    QmlScene qml(QSize(420, 420));
    QQuickItem* root = qml.load(boxScene(5, y));
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(100);
    const QList<QRectF> lines =
        QmlScene::sceneRects(root, [](QQuickItem* item) { return item->property("dividerLine").toBool(); });
    ASSERT_EQ(lines.size(), 4) << "box at " << y;
    for (const QRectF& line : lines) {
      const double row = std::ceil(line.top() - 0.5);
      EXPECT_LT(row + 0.5, line.bottom()) << "box at " << y << ": " << line.top() << ".." << line.bottom();
    }
  }
}
