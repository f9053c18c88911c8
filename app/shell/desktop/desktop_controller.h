#pragma once
#include "app/foundation/desktop_shell.h"

#include <QObject>

namespace vosk {

class WindowManager;

// The desktop shell as far as it stands: it takes over the intercepted close button and hides
// the window for a minimised start. Until the tray exists to bring the window back, closing the
// window quits the application instead of hiding it.
class DesktopController : public QObject, public DesktopShell {
  Q_OBJECT
 public:
  explicit DesktopController(WindowManager& window, QObject* parent = nullptr);

  QCoro::Task<void> init(bool launchedMinimized) override;
  QCoro::Task<void> hideForLaunchMinimized() override;

  bool windowVisible() const { return windowVisible_; }

 private:
  WindowManager& window_;
  bool windowVisible_ = false;
};

}  // namespace vosk
