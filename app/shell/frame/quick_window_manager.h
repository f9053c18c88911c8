/*
 * Drives the host's window through a guarded pointer: commands that need the window throw once it
 * is gone, while destroy still ends the event loop. ensureInitialized has to run before close
 * prevention can work, because it installs the event filter that intercepts the close.
 */
#pragma once
#include "app/foundation/window_manager.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace vosk {

// WindowManager over the host's QQuickWindow. The hidden title bar becomes a frameless window;
// the close request is intercepted with an event filter while "prevent close" is on.
class QuickWindowManager final : public QObject, public WindowManager {
  Q_OBJECT
 public:
  explicit QuickWindowManager(QQuickWindow* window, QObject* parent = nullptr);
  ~QuickWindowManager() override;

  void ensureInitialized() override;
  void setMinimumSize(const QSizeF& size) override;
  // The size is rounded and then raised to the minimum, so set the minimum first: 300x700 against
  // a minimum of 400x600 gives 400x700.
  void setSize(const QSizeF& size, bool animate = false) override;
  void center() override;
  void setTitleBarHidden(bool hidden, bool windowButtonsVisible = false) override;
  void setPreventClose(bool prevent) override;
  bool isPreventClose() const override { return preventClose_; }
  void setCloseListener(std::function<void()> listener) override { closeListener_ = std::move(listener); }
  void show() override;
  void hide() override;
  void focus() override;
  bool isVisible() const override;
  void setEventListener(std::function<void(Event)> listener) override;
  void minimize() override;
  void maximize() override;
  void restoreFromMaximized() override;
  bool isMaximized() const override;
  bool isFullScreen() const override;
  void startDragging() override;
  void destroy() override;

  QQuickWindow* window() const { return window_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QQuickWindow& require() const;
  void setContentShown(bool shown);

  QPointer<QQuickWindow> window_;
  bool preventClose_ = false;
  std::function<void()> closeListener_;
  std::function<void(Event)> eventListener_;
  QMetaObject::Connection visibilityConnection_;
  QMetaObject::Connection activeConnection_;
  QWindow::Visibility lastVisibility_ = QWindow::Hidden;
  QMetaObject::Connection contentConnection_;
  // True only while setContentShown itself hid the content, so show() leaves alone the content
  // held back for the first frame.
  bool contentHidden_ = false;
};

}  // namespace vosk
