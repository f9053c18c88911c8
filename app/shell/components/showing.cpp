/*
 * Tells whether a Qt Quick item can currently be seen. An attached object listens to its item's
 * visibility and window changes, and to the single WindowWatch shared by everything attached in
 * that window. These signals lead to update(), which recomputes the whole state and emits only
 * when the result flips, so the order in which they arrive does not matter.
 */
#include "app/shell/components/showing.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace vosk {
namespace {

// One per window: turns its visibility changes and expose events into one signal that every
// attached object of that window listens to.
class WindowWatch : public QObject {
  Q_OBJECT
 public:
  // The window is the parent, so the watch is deleted with it; the object name is what of()
  // searches for later.
  explicit WindowWatch(QQuickWindow* window) : QObject(window) {
    setObjectName(QStringLiteral("vosk_showing_watch"));
    connect(window, &QWindow::visibleChanged, this, &WindowWatch::changed);
    connect(window, &QWindow::visibilityChanged, this, &WindowWatch::changed);
    window->installEventFilter(this);
  }
  static WindowWatch* of(QQuickWindow* window) {
    if (!window) return nullptr;
    auto* watch = window->findChild<WindowWatch*>(QStringLiteral("vosk_showing_watch"), Qt::FindDirectChildrenOnly);
    return watch ? watch : new WindowWatch(window);
  }

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The window's exposed state is already updated when its expose event is delivered.
    if (event->type() == QEvent::Expose) emit changed();
    // The base implementation returns false, so the window still receives its events.
    return QObject::eventFilter(watched, event);
  }
};

bool windowShows(const QQuickWindow* window) {
  return window && window->isVisible() && window->isExposed() && window->visibility() != QWindow::Minimized &&
         window->visibility() != QWindow::Hidden;
}

}  // namespace

ShowingAttached* Showing::qmlAttachedProperties(QObject* object) {
  // The walk begins at the object itself, so an item follows itself and an animation climbs its
  // QObject parents. If no item is found, the attached object gets null and shown stays false.
  QObject* up = object;
  while (up && !qobject_cast<QQuickItem*>(up)) up = up->parent();
  return new ShowingAttached(qobject_cast<QQuickItem*>(up), object);
}

ShowingAttached::ShowingAttached(QQuickItem* item, QObject* parent) : QObject(parent), item_(item) {
  if (item_) {
    connect(item_, &QQuickItem::visibleChanged, this, &ShowingAttached::update);
    connect(item_, &QQuickItem::windowChanged, this, &ShowingAttached::followWindow);
    // windowChanged reports later changes only, so a window the item already has must be picked up
    // here.
    followWindow(item_->window());
  }
  update();
}

bool ShowingAttached::isShown(const QQuickItem* item) { return item && item->isVisible() && windowShows(item->window()); }

void ShowingAttached::followWindow(QQuickWindow* window) {
  // Without this, an item moved to another window would keep reacting to the old one. The QPointer
  // is already null if that window was destroyed.
  if (watch_) disconnect(watch_, nullptr, this, nullptr);
  // A null window, as when the item leaves its scene, gives a null watch, and update() then turns
  // shown off.
  watch_ = WindowWatch::of(window);
  if (watch_) connect(static_cast<WindowWatch*>(watch_.data()), &WindowWatch::changed, this, &ShowingAttached::update);
  update();
}

void ShowingAttached::update() {
  const bool now = isShown(item_);
  if (now == shown_) return;
  shown_ = now;
  emit shownChanged();
}

}  // namespace vosk

#include "showing.moc"
