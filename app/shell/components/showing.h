#pragma once
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

class QQuickItem;
class QQuickWindow;

namespace vosk {

class ShowingAttached;

// Whether an item is on screen, for the animations and timers that only serve the eye:
//   NumberAnimation on pulse { loops: Animation.Infinite; running: root.Showing.shown }
// `shown` is true while the item and all its ancestors are visible (a page below the top of the
// route stack, a tab that is not selected and a closed panel are hidden) and its window is
// visible, not minimised and exposed (a window hidden in the tray renders nothing). A client
// that sits for hours in the background then costs no frame and no animation tick.
// Attached to a non-visual object (an animation), it follows the nearest item above it.
class Showing : public QObject {
  Q_OBJECT
  QML_ATTACHED(ShowingAttached)
 public:
  static ShowingAttached* qmlAttachedProperties(QObject* object);
};

class ShowingAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
 public:
  explicit ShowingAttached(QQuickItem* item, QObject* parent);
  bool shown() const { return shown_; }
  // The same judgement for any item, without attaching anything.
  static bool isShown(const QQuickItem* item);

 signals:
  void shownChanged();

 private:
  void followWindow(QQuickWindow* window);
  void update();

  QPointer<QQuickItem> item_;
  QPointer<QObject> watch_;
  bool shown_ = false;
};

}  // namespace vosk
