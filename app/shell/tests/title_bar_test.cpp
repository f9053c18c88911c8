// The client's own title bar in the application frame: its caption buttons and drag area reach
// the desktop shell (close hides to the tray, minimise, maximise and restore, a press moves the
// window, a double click toggles maximise), and without a shell its close ends the program. Renders
// with the close button hovered, light and dark.
#include <gtest/gtest.h>

#include <QTest>

#include "app/foundation/service_registry.h"
#include "app/shell/desktop/desktop_controller.h"
#include "desktop_fakes.h"
#include "frame_scene_fixture.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

const QByteArray kFrameQml = R"QML(import QtQuick
import "../components"
AppFrame { firstFrameShown: true })QML";

struct TitleBarFixture : FrameSceneFixture {
  RecordingWindow window;
  std::unique_ptr<DesktopController> desktop;

  void SetUp() override {
    WindowManager::setInstance(&window);
    loadFrame(kFrameQml);
    scene.advance(100);
  }
  void TearDown() override {
    ServiceRegistry::instance().remove<DesktopController>();
    desktop.reset();
    WindowManager::setInstance(nullptr);
    FrameSceneFixture::TearDown();
    scene.theme.setDark(false);
  }
  void withShell() {
    desktop = std::make_unique<DesktopController>(nullptr, window);
    ServiceRegistry::instance().putExternal<DesktopController>(desktop.get());
  }
  QQuickItem* named(const char* name) const { return QmlScene::findByProperty(frame, "objectName", QString::fromLatin1(name)); }
};

}  // namespace

TEST_F(TitleBarFixture, TheCaptionButtonsDriveTheDesktopShell) {
  withShell();
  scene.click(named("minimizeButton"));
  EXPECT_EQ(window.minimizes, 1);
  scene.click(named("maximizeButton"));
  EXPECT_TRUE(window.maximized);
  scene.click(named("maximizeButton"));
  EXPECT_FALSE(window.maximized);

  // The bar itself: a press moves the window, a double click maximises.
  QQuickItem* bar = named("desktopTitleBar");
  ASSERT_NE(bar, nullptr);
  const QPoint middle = bar->mapToScene(QPointF(bar->width() / 3, bar->height() / 2)).toPoint();
  QTest::mousePress(&scene.window, Qt::LeftButton, Qt::NoModifier, middle);
  QTest::mouseRelease(&scene.window, Qt::LeftButton, Qt::NoModifier, middle);
  EXPECT_EQ(window.drags, 1);
  QTest::mouseDClick(&scene.window, Qt::LeftButton, Qt::NoModifier, middle);
  pumpEvents();
  EXPECT_TRUE(window.maximized);
  // Full screen, the window is not dragged.
  window.fullScreen = true;
  const int drags = window.drags;
  QTest::mousePress(&scene.window, Qt::LeftButton, Qt::NoModifier, middle, 500);
  QTest::mouseRelease(&scene.window, Qt::LeftButton, Qt::NoModifier, middle);
  EXPECT_EQ(window.drags, drags);

  // Close hides to the tray: the window stays.
  scene.click(named("closeButton"));
  pumpEvents();
  EXPECT_EQ(window.hides, 1);
  EXPECT_EQ(window.destroys, 0);
  EXPECT_FALSE(desktop->windowVisible());
}

TEST_F(TitleBarFixture, WithoutADesktopShellCloseEndsTheProgram) {
  scene.click(named("closeButton"));
  EXPECT_EQ(window.destroys, 1);
  EXPECT_EQ(window.hides, 0);
}

class TitleBarLooks : public TitleBarFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(TitleBarLooks, RendersWithTheCloseButtonHovered) {
  scene.theme.setDark(GetParam());
  QQuickItem* close = named("closeButton");
  ASSERT_NE(close, nullptr);
  // From elsewhere first: a move to where the last window's pointer was is no move.
  QTest::mouseMove(&scene.window, QPoint(1, 300));
  QTest::mouseMove(&scene.window, close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
  scene.advance(100);
  const QImage image = scene.render().copy(0, 0, 768, 40);
  // The hovered close button is the system's red.
  const QPoint inClose = close->mapToScene(QPointF(4, close->height() / 2)).toPoint();
  EXPECT_EQ(image.pixelColor(inClose), QColor(0xE8, 0x11, 0x23));
  saveSnapshot(image, QStringLiteral("title_bar_%1").arg(GetParam() ? "dark" : "light"));
}

INSTANTIATE_TEST_SUITE_P(Themes, TitleBarLooks, ::testing::Bool());
