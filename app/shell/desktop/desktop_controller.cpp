#include "app/shell/desktop/desktop_controller.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/window_manager.h"

#include <QCoreApplication>

namespace vosk {

DesktopController::DesktopController(WindowManager& window, QObject* parent) : QObject(parent), window_(window) {}

QCoro::Task<void> DesktopController::init(bool) {
  try {
    window_.setCloseListener([] { QCoreApplication::quit(); });
    windowVisible_ = true;
  } catch (...) {
    AppLogger::warn(QStringLiteral("desktop shell init failed"), std::current_exception());
  }
  co_return;
}

QCoro::Task<void> DesktopController::hideForLaunchMinimized() {
  try {
    window_.hide();
    windowVisible_ = false;
  } catch (...) {
    AppLogger::warn(QStringLiteral("hideForLaunchMinimized failed"), std::current_exception());
  }
  co_return;
}

}  // namespace vosk
