// The nodes tab's repeating animations (the live dot, a probe's spinner, a group action's spinner,
// the optimizer's running bar) run only on screen: they stop inside a hidden page and in a window
// hidden to the tray or minimised, whose items stay `visible`, and start again when shown.
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/nodes/nodes_screens.h"
#include "app/shell/tests/on_screen_clocks.h"

namespace vosk {
namespace {

using test::QmlScene;

struct Animated {
  const char* name;
  const char* qml;
};
const Animated kAnimated[] = {
    {"PulsingDot", "PulsingDot {}"},
    {"ProbeButton probing", "ProbeButton { icon: \"x\"; busy: true }"},
    {"GroupActionRow busy", "GroupActionRow { width: 300; label: \"Ping\"; busy: true }"},
    {"OptimizeProgressBar fetching", "OptimizeProgressBar { width: 300; progress: ({phase: \"fetchingData\"}) }"},
};

TEST(NodesIdle, RepeatingAnimationsRunOnlyWhileTheirItemIsOnScreen) {
  NodesScreens::registerTypes();
  for (const Animated& a : kAnimated) {
    SCOPED_TRACE(a.name);
    QmlScene qml{QSize(400, 300)};
    QQuickItem* root = qml.load(QByteArray("import QtQuick\nimport Vosk\nimport Vosk.Shell\nimport Vosk.Nodes\n"
                                           "import \"qrc:/nodes/qml\"\nItem {\n    Item {\n        anchors.fill: parent\n") +
                                a.qml + "\n    }\n}\n");
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    QQuickItem* page = root->childItems().value(0);
    ASSERT_NE(page, nullptr);
    test::expectClocksOnlyOnScreen(qml, page);
  }
}

}  // namespace
}  // namespace vosk
