#pragma once
#include <QSizeF>
#include <functional>

namespace vosk {

// The application's handle on its top-level window: geometry, title bar, visibility and the
// interception of the close button. Sizes are logical pixels. The host's window implements it;
// tests use a recording stand-in. Operations throw when the window cannot do what is asked.
class WindowManager {
 public:
  virtual ~WindowManager() = default;

  virtual void ensureInitialized() = 0;
  virtual void setMinimumSize(const QSizeF& size) = 0;
  virtual void setSize(const QSizeF& size, bool animate = false) = 0;
  // Centres the window in the available area of the screen under the mouse cursor (the primary
  // screen when none is).
  virtual void center() = 0;
  // Hidden: no system title bar (the window draws its own); window buttons not shown.
  virtual void setTitleBarHidden(bool hidden, bool windowButtonsVisible = false) = 0;
  // While set, the close button does not close the window; the close listener is told instead.
  virtual void setPreventClose(bool prevent) = 0;
  virtual bool isPreventClose() const = 0;
  virtual void setCloseListener(std::function<void()> listener) = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual bool isVisible() const = 0;

  // What the desktop shell follows besides the close button.
  enum class Event { minimized, restored, focused };
  virtual void setEventListener(std::function<void(Event)> listener) { (void)listener; }
  virtual void minimize() {}
  virtual void maximize() {}
  virtual void restoreFromMaximized() {}
  virtual bool isMaximized() const { return false; }
  virtual bool isFullScreen() const { return false; }
  // Lets the window system move the window with the pointer (from a press on the title bar).
  virtual void startDragging() {}
  // Ends the window, and with it the process: the host then stops the core and restores the
  // system proxy. Nothing of the application runs after it returns to the event loop.
  virtual void destroy() {}

  // The process-wide window; nullptr until the entry installs it.
  static WindowManager* instance();
  static void setInstance(WindowManager* manager);
};

}  // namespace vosk
