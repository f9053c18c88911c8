#include "app/shell/frame/quick_window_manager.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <stdexcept>

namespace vosk {

QuickWindowManager::QuickWindowManager(QQuickWindow* window, QObject* parent) : QObject(parent), window_(window) {}

QuickWindowManager::~QuickWindowManager() {
  if (window_) window_->removeEventFilter(this);
  if (WindowManager::instance() == this) WindowManager::setInstance(nullptr);
}

QQuickWindow& QuickWindowManager::require() const {
  if (!window_) throw std::runtime_error("window manager: the window is gone");
  return *window_;
}

void QuickWindowManager::ensureInitialized() {
  require().installEventFilter(this);
}

static QSize toPixels(const QSizeF& size) {
  return QSize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
}

void QuickWindowManager::setMinimumSize(const QSizeF& size) { require().setMinimumSize(toPixels(size)); }

void QuickWindowManager::setSize(const QSizeF& size, bool) {
  QQuickWindow& w = require();
  const QSize px = toPixels(size).expandedTo(w.minimumSize());
  w.resize(px);
}

void QuickWindowManager::center() {
  QQuickWindow& w = require();
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize size = w.size();
  w.setScreen(screen);
  w.setPosition(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void QuickWindowManager::setTitleBarHidden(bool hidden, bool) {
  QQuickWindow& w = require();
  w.setFlag(Qt::FramelessWindowHint, hidden);
}

void QuickWindowManager::setPreventClose(bool prevent) {
  require();
  preventClose_ = prevent;
}

void QuickWindowManager::show() {
  QQuickWindow& w = require();
  w.show();
}

void QuickWindowManager::hide() { require().hide(); }

void QuickWindowManager::focus() {
  QQuickWindow& w = require();
  w.raise();
  w.requestActivate();
}

bool QuickWindowManager::isVisible() const { return window_ && window_->isVisible(); }

bool QuickWindowManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && preventClose_) {
    event->ignore();
    if (closeListener_) {
      // Told after the event, so that the listener may hide or close the window itself.
      auto listener = closeListener_;
      QTimer::singleShot(0, this, [listener] { listener(); });
    }
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vosk
