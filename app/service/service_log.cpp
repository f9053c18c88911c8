/*
 * Sends the service client's log lines to AppLogger, and first to a capture when one is installed.
 * The public calls differ only in level and all go through emitLine, so a captured line is the
 * same one that is logged.
 */
#include "app/service/service_log.h"

#include "app/foundation/app_logger.h"

namespace vosk {
namespace {
// Built on first use, so a log call made during static initialisation still finds a constructed
// object.
ServiceLog::Capture& capture() {
  static ServiceLog::Capture c;
  return c;
}
void emitLine(ServiceLog::Level level, const QString& message, const QString& error) {
  // An empty std::function tests false; calling it would throw std::bad_function_call.
  if (capture()) capture()(level, message, error);
  switch (level) {
    case ServiceLog::Level::debug: AppLogger::debug(message); break;
    case ServiceLog::Level::info: AppLogger::info(message); break;
    case ServiceLog::Level::warn:
      if (error.isEmpty()) AppLogger::warn(message);
      else AppLogger::warn(message, error);
      break;
    case ServiceLog::Level::error:
      if (error.isEmpty()) AppLogger::error(message);
      else AppLogger::error(message, error);
      break;
  }
}
}  // namespace

void ServiceLog::debug(const QString& message) { emitLine(Level::debug, message, {}); }
void ServiceLog::info(const QString& message) { emitLine(Level::info, message, {}); }
void ServiceLog::warn(const QString& message, const QString& error) { emitLine(Level::warn, message, error); }
void ServiceLog::error(const QString& message, const QString& error) { emitLine(Level::error, message, error); }
// Replaces the previous capture; passing an empty function turns capturing off.
void ServiceLog::setCapture(Capture c) { capture() = std::move(c); }

}  // namespace vosk
