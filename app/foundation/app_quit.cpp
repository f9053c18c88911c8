/*
 * Hands the quit request to the registered AppQuit and waits for it; when none is registered or it
 * throws, the event loop is ended with code 0.
 */
#include "app/foundation/app_quit.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/service_registry.h"

#include <QCoreApplication>

namespace vosk {

QCoro::Task<void> AppQuit::quitApplication(Options options) {
  if (auto* quit = ServiceRegistry::instance().find<AppQuit>()) {
    try {
      co_await quit->quit(std::move(options));
      co_return;
    } catch (...) {
      AppLogger::warn(QStringLiteral("quit failed"), std::current_exception());
    }
  }
  QCoreApplication::exit(0);
}

}  // namespace vosk
