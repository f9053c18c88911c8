#pragma once
// Loads QML offscreen under the shell's theme and renders it deterministically: QML animations
// run on a manual animation driver that the test steps, so nothing waits on real time.
#include <QAnimationDriver>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/shell/theme/app_theme.h"

namespace vosk::test {

class ManualAnimationDriver : public QAnimationDriver {
 public:
  void step(int ms) {
    elapsed_ += ms;
    advance();
  }
  qint64 elapsed() const override { return elapsed_; }

 protected:
  // Qt's animation timer adds the driver's time to its own offset from the moment the driver
  // starts, so the driver counts from zero for each run: a step of N ms then moves every
  // animation by exactly N ms.
  void start() override {
    elapsed_ = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 elapsed_ = 0;
};

class QmlScene {
 public:
  explicit QmlScene(QSize size);
  ~QmlScene();

  // Loads `qml` (a full document) as the window's content; returns the root item or null (and
  // records the errors).
  QQuickItem* load(const QByteArray& qml);
  QString errors() const { return errors_; }
  // Steps animations by `ms` in 16 ms frames, processing events between them, and lays the
  // scene out as the last frame shows it.
  void advance(int ms = 600);
  QImage render();
  // The first item below `from` whose property `name` equals `value`.
  static QQuickItem* findByProperty(QQuickItem* from, const char* name, const QVariant& value);
  // The rectangles, in scene coordinates, of the visible items below `from` that `pick` accepts.
  static QList<QRectF> sceneRects(QQuickItem* from, const std::function<bool(QQuickItem*)>& pick);
  void click(QQuickItem* item);

  QQmlEngine engine;
  AppTheme theme;
  QQuickWindow window;

 private:
  // Positioners and layouts place their children in a frame's polish step, and the window's own
  // frames follow a platform timer on real time: without a frame of our own, the positions a test
  // reads or clicks would be those of whichever frame last ran (under load, one from the middle
  // of a transition).
  void presentFrame();

  std::unique_ptr<QQmlComponent> component_;
  std::unique_ptr<QQuickItem> root_;
  QString errors_;
};

// Collects what QML code writes to the console (console.log and its kin) while it lives; other
// messages pass on to the handler that was installed before.
class QmlConsole {
 public:
  QmlConsole();
  ~QmlConsole();
  QmlConsole(const QmlConsole&) = delete;
  QmlConsole& operator=(const QmlConsole&) = delete;
  const QStringList& lines() const { return lines_; }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

// Writes a snapshot to $VOSK_SNAPSHOT_DIR (when set) as <name>.png.
void saveSnapshot(const QImage& image, const QString& name);
// Pixels that differ from the colour at (0,0).
int pixelsDifferentFromCorner(const QImage& image, const QRect& area = QRect());
ManualAnimationDriver& animationDriver();

}  // namespace vosk::test
