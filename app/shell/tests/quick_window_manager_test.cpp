/*
 * Drives the window manager against a real QQuickWindow and checks the effect on the window
 * itself. One test walks a single window through sizing, centring, the frameless flag and both
 * answers to a close request, each step building on the state before it. The other deletes the
 * window while its manager lives on.
 */
#include "app/shell/frame/quick_window_manager.h"
#include "test_support/fake_clock.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace vosk {
namespace {

TEST(QuickWindowManager, GeometryTitleBarAndClose) {
  QQuickWindow window;
  QuickWindowManager manager(&window);
  manager.ensureInitialized();
  manager.setMinimumSize({576, 448});
  manager.setSize({768, 720});
  EXPECT_EQ(window.minimumSize(), QSize(576, 448));
  EXPECT_EQ(window.size(), QSize(768, 720));
  manager.setSize({100, 100});  // never below the minimum
  EXPECT_EQ(window.size(), QSize(576, 448));
  manager.setSize({768, 720});

  manager.center();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The expected position uses integer halves of the free space: an area of 1920 by 1080 at the
  // origin gives (576, 180).
  EXPECT_EQ(window.position(), QPoint(area.x() + (area.width() - 768) / 2, area.y() + (area.height() - 720) / 2));

  manager.setTitleBarHidden(true);
  EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));

  int listened = 0;
  manager.setCloseListener([&] { ++listened; });
  manager.setPreventClose(true);
  manager.show();
  EXPECT_TRUE(manager.isVisible());
  QCloseEvent intercepted;
  QCoreApplication::sendEvent(&window, &intercepted);
  test::pumpEvents();
  // A QCloseEvent starts out accepted, so this shows that the manager refused it. The listener is
  // told instead, and the window stays open.
  EXPECT_FALSE(intercepted.isAccepted());
  EXPECT_EQ(listened, 1);
  EXPECT_TRUE(window.isVisible());

  manager.setPreventClose(false);
  EXPECT_FALSE(manager.isPreventClose());
  window.close();
  test::pumpEvents();
  EXPECT_FALSE(window.isVisible());
  // Still 1: a close that is let through does not call the listener.
  EXPECT_EQ(listened, 1);
}

TEST(QuickWindowManager, AGoneWindowFailsLoudly) {
  auto* window = new QQuickWindow;
  QuickWindowManager manager(window);
  delete window;
  // A setter throws once the window is gone, while the visibility query just answers false.
  EXPECT_THROW(manager.setMinimumSize({1, 1}), std::runtime_error);
  EXPECT_FALSE(manager.isVisible());
}

}  // namespace
}  // namespace vosk
