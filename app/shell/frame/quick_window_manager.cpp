#include "app/shell/frame/quick_window_manager.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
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
  QQuickWindow& w = require();
  w.installEventFilter(this);
  if (!contentConnection_) {
    // Minimised, the window shows nothing; its animations stop with its content's visibility.
    contentConnection_ = connect(&w, &QWindow::visibilityChanged, this, [this](QWindow::Visibility now) {
      if (now == QWindow::Minimized) setContentShown(false);
      else if (now != QWindow::Hidden) setContentShown(true);
    });
  }
}

void QuickWindowManager::setContentShown(bool shown) {
  if (!window_) return;
  QQuickItem* content = window_->contentItem();
  if (!shown) {
    // Only content that shows is hidden here (not the content held back for the first frame),
    // and only that is shown again.
    if (!content->isVisible()) return;
    content->setVisible(false);
    contentHidden_ = true;
  } else if (contentHidden_) {
    contentHidden_ = false;
    content->setVisible(true);
  }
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
  setContentShown(true);
  w.show();
}

void QuickWindowManager::hide() {
  QQuickWindow& w = require();
  w.hide();
  // Hidden in the notification area the window renders nothing, and its repeating animations
  // (which run while their items are visible) stop with it.
  setContentShown(false);
}

void QuickWindowManager::focus() {
  QQuickWindow& w = require();
  // A minimised window is visible to Qt but not to the user.
  if (w.visibility() == QWindow::Minimized) w.showNormal();
  w.raise();
  w.requestActivate();
}

bool QuickWindowManager::isVisible() const { return window_ && window_->isVisible(); }

void QuickWindowManager::setEventListener(std::function<void(Event)> listener) {
  QQuickWindow& w = require();
  eventListener_ = std::move(listener);
  disconnect(visibilityConnection_);
  disconnect(activeConnection_);
  lastVisibility_ = w.visibility();
  visibilityConnection_ = connect(&w, &QWindow::visibilityChanged, this, [this](QWindow::Visibility now) {
    const QWindow::Visibility before = lastVisibility_;
    lastVisibility_ = now;
    if (!eventListener_) return;
    if (now == QWindow::Minimized && before != QWindow::Minimized) eventListener_(Event::minimized);
    else if (before == QWindow::Minimized && (now == QWindow::Windowed || now == QWindow::Maximized || now == QWindow::FullScreen))
      eventListener_(Event::restored);
  });
  activeConnection_ = connect(&w, &QWindow::activeChanged, this, [this] {
    if (eventListener_ && window_ && window_->isActive()) eventListener_(Event::focused);
  });
}

void QuickWindowManager::minimize() { require().showMinimized(); }

void QuickWindowManager::maximize() { require().showMaximized(); }

void QuickWindowManager::restoreFromMaximized() { require().showNormal(); }

bool QuickWindowManager::isMaximized() const { return window_ && window_->visibility() == QWindow::Maximized; }

bool QuickWindowManager::isFullScreen() const { return window_ && window_->visibility() == QWindow::FullScreen; }

void QuickWindowManager::startDragging() {
  QQuickWindow& w = require();
  if (w.visibility() != QWindow::FullScreen) w.startSystemMove();
}

void QuickWindowManager::destroy() {
  if (window_) {
    preventClose_ = false;
    window_->hide();
  }
  // The host owns the window: leaving its event loop destroys the window, and on the way out the
  // host stops the core and restores the system proxy.
  QCoreApplication::exit(0);
}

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
