// The offscreen scene the QML tests drive: what a test reads after a step is what the next frame
// shows, whatever the machine's load.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "qml_scene.h"

using namespace vosk::test;

// A column whose first row grows (eased) and a button under it: the column places its rows in a
// frame's polish step, which the display's own timer would run only when real time allows.
TEST(QmlScene, PositionsAfterAStepAreThoseTheFrameShowsAndAClickLandsOnThem) {
  QmlScene qml(QSize(200, 300));
  QQuickItem* root = qml.load(R"QML(import QtQuick
Item {
    property int clicks: 0
    Column {
        Rectangle {
            objectName: "grower"
            width: 100; height: 10
            Behavior on height { NumberAnimation { duration: 260 } }
        }
        Rectangle {
            objectName: "button"
            width: 100; height: 20
            MouseArea { anchors.fill: parent; onClicked: clicks++ }
        }
    }
})QML");
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  qml.advance(32);
  QQuickItem* grower = QmlScene::findByProperty(root, "objectName", QStringLiteral("grower"));
  QQuickItem* button = QmlScene::findByProperty(root, "objectName", QStringLiteral("button"));
  ASSERT_NE(grower, nullptr);
  ASSERT_NE(button, nullptr);

  struct Step {
    int ms;
    double growerHeight;  // 0: anywhere between its start and its end
  };
  grower->setHeight(200);
  for (const Step& step : {Step{96, 0}, Step{400, 200}}) {
    SCOPED_TRACE(step.ms);
    qml.advance(step.ms);
    if (step.growerHeight > 0) EXPECT_DOUBLE_EQ(grower->height(), step.growerHeight);
    EXPECT_DOUBLE_EQ(button->y(), grower->height()) << "the column has placed the button under the grown row";
  }
  qml.click(button);
  EXPECT_EQ(root->property("clicks").toInt(), 1);
}
