/*
 * Hosts a QML document in a real window and moves it only when a test asks. The constructor
 * installs the shared animation driver and sets up the engine, load() puts the root item into the
 * window, and advance() then steps the driver and the ambient beat together before forcing a
 * frame. Searches and clicks work on the item tree as that frame laid it out. The driver and the
 * current console are process-wide, while everything else belongs to one scene.
 */
#include "qml_scene.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QVariantAnimation>

#include "app/shell/components/ambient_animation.h"
#include "app/shell/frame/shell_qml.h"
#include "test_support/fake_clock.h"

namespace vosk::test {

// Created on first use and never deleted, so all scenes in the process share one driver and its
// time.
ManualAnimationDriver& animationDriver() {
  static ManualAnimationDriver* driver = [] {
    auto* d = new ManualAnimationDriver();
    d->install();
    // Qt's animation timer measures the gaps while its driver is stopped in wall-clock time;
    // an endless animation keeps the driver running, so only step() ever moves time and an
    // animation started before a step of N ms has advanced by exactly N ms.
    auto* keepRunning = new QVariantAnimation();
    keepRunning->setStartValue(0.0);
    keepRunning->setEndValue(1.0);
    keepRunning->setDuration(1000);
    keepRunning->setLoopCount(-1);
    keepRunning->start();
    // The decorations' shared beat moves with the driver's steps, too.
    AmbientAnimation::setManualBeat(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return d;
  }();
  return *driver;
}

QmlScene::QmlScene(QSize size) {
  animationDriver();
  ShellQml::setup(&engine, &theme);
  window.resize(size);
  window.setColor(Qt::transparent);
}

// The item tree goes first, then its component, both while the window and engine they depend on
// still exist.
QmlScene::~QmlScene() {
  root_.reset();
  component_.reset();
}

QQuickItem* QmlScene::load(const QByteArray& qml) {
  component_ = std::make_unique<QQmlComponent>(&engine);
  // The text is compiled as if it lay at this address, so relative imports and file references
  // resolve against qrc:/shell/qml/test/.
  component_->setData(qml, QUrl(QStringLiteral("qrc:/shell/qml/test/Scene.qml")));
  QObject* obj = component_->create();
  if (!obj) {
    errors_ = component_->errorString();
    return nullptr;
  }
  root_.reset(qobject_cast<QQuickItem*>(obj));
  if (!root_) {
    // A root that is not an item leaves `root_` empty, so nothing owns the object and it is
    // deleted by hand.
    delete obj;
    errors_ = QStringLiteral("root is not an item");
    return nullptr;
  }
  // This sets only the visual parent; `root_` keeps ownership. The size is copied once and does
  // not follow a later resize.
  root_->setParentItem(window.contentItem());
  root_->setSize(window.size());
  window.show();
  pumpEvents();
  return root_.get();
}

// Time moves in whole frames, so `ms` is rounded up to a multiple of 16: 600 takes 38 steps and
// moves 608 ms. With 0 no time passes, but a frame is still laid out.
void QmlScene::advance(int ms) {
  for (int t = 0; t < ms; t += 16) {
    animationDriver().step(16);
    AmbientAnimation::advanceBeat(16);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  presentFrame();
}

// Sent directly rather than posted, so the frame's polish step has run by the time this returns.
void QmlScene::presentFrame() {
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window, &request);
}

QImage QmlScene::render() {
  pumpEvents();
  return window.grabWindow();
}

// Depth first, parents before their children, and `from` itself is not tested. The validity check
// skips items that lack the property, and an invisible match is passed over.
QQuickItem* QmlScene::findByProperty(QQuickItem* from, const char* name, const QVariant& value) {
  if (!from) return nullptr;
  for (QQuickItem* child : from->childItems()) {
    const QVariant v = child->property(name);
    if (v.isValid() && v == value && child->isVisible()) return child;
    if (QQuickItem* found = findByProperty(child, name, value)) return found;
  }
  return nullptr;
}

QList<QRectF> QmlScene::sceneRects(QQuickItem* from, const std::function<bool(QQuickItem*)>& pick) {
  QList<QRectF> rects;
  if (!from) return rects;
  for (QQuickItem* child : from->childItems()) {
    if (child->isVisible() && pick(child)) rects << child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
    rects << sceneRects(child, pick);
  }
  return rects;
}

void QmlScene::click(QQuickItem* item) {
  // The centre is computed from fresh positions: a 100 by 20 button at y 200 is clicked at (50,
  // 210).
  presentFrame();
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  pumpEvents();
}

namespace {
// Qt's message handler is a plain function without an object, so it finds the live console through
// this pointer.
QmlConsole* currentConsole = nullptr;
}

QmlConsole::QmlConsole() {
  currentConsole = this;
  previous_ = qInstallMessageHandler(&QmlConsole::handle);
}

QmlConsole::~QmlConsole() {
  qInstallMessageHandler(previous_);
  currentConsole = nullptr;
}

void QmlConsole::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QmlConsole* self = currentConsole;
  const QLatin1String category(context.category ? context.category : "");
  if (self && (category == QLatin1String("qml") || category == QLatin1String("js"))) {
    self->lines_ << message;
    return;
  }
  if (self && self->previous_) self->previous_(type, context, message);
}

void saveSnapshot(const QImage& image, const QString& name) {
  const QString dir = qEnvironmentVariable("VOSK_SNAPSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

int pixelsDifferentFromCorner(const QImage& image, const QRect& area) {
  // A null area means the whole image, and one reaching outside is clipped. The reference colour
  // is the top left pixel of the resulting rectangle, not necessarily of the image.
  const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
  if (r.isEmpty()) return 0;
  const QRgb corner = image.pixel(r.topLeft());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += image.pixel(x, y) != corner ? 1 : 0;
  return n;
}

}  // namespace vosk::test
