#pragma once
// The check every repeating animation shares: it runs while its item is on screen and stops on a
// hidden page, in a window hidden to the tray and in a minimised window (whose items all stay
// `visible`), and runs again once shown.
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/shell/frame/clock_census.h"
#include "app/shell/tests/qml_scene.h"

namespace vosk::test {

inline std::string joinedClocks(const QStringList& clocks) { return clocks.join(QStringLiteral("\n")).toStdString(); }

// `page` is the loaded scene's item that holds the animated one.
inline void expectClocksOnlyOnScreen(QmlScene& qml, QQuickItem* page) {
  auto clocks = [&] { return ClockCensus::running(qml.window.contentItem()); };
  qml.advance(400);  // fades and entrances done
  EXPECT_FALSE(clocks().isEmpty()) << "nothing runs while shown";

  page->setVisible(false);
  qml.advance(50);
  EXPECT_EQ(joinedClocks(clocks()), "") << "on a hidden page";
  page->setVisible(true);

  qml.window.hide();
  qml.advance(50);
  EXPECT_EQ(joinedClocks(clocks()), "") << "in a window hidden to the tray";
  qml.window.show();
  qml.window.showMinimized();
  qml.advance(50);
  EXPECT_EQ(joinedClocks(clocks()), "") << "in a minimised window";
  qml.window.showNormal();
  qml.advance(50);
  EXPECT_FALSE(clocks().isEmpty()) << "shown again";
}

}  // namespace vosk::test
