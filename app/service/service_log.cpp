#include "app/service/service_log.h"

#include <QDebug>

namespace vosk {
namespace {
ServiceLog::Capture& capture() {
  static ServiceLog::Capture c;
  return c;
}
void emitLine(ServiceLog::Level level, const QString& message, const QString& error) {
  if (capture()) capture()(level, message, error);
  const QString line = error.isEmpty() ? message : message + QStringLiteral(" | ") + error;
  switch (level) {
    case ServiceLog::Level::debug: qDebug().noquote() << line; break;
    case ServiceLog::Level::info: qInfo().noquote() << line; break;
    case ServiceLog::Level::warn: qWarning().noquote() << line; break;
    case ServiceLog::Level::error: qCritical().noquote() << line; break;
  }
}
}  // namespace

void ServiceLog::debug(const QString& message) { emitLine(Level::debug, message, {}); }
void ServiceLog::info(const QString& message) { emitLine(Level::info, message, {}); }
void ServiceLog::warn(const QString& message, const QString& error) { emitLine(Level::warn, message, error); }
void ServiceLog::error(const QString& message, const QString& error) { emitLine(Level::error, message, error); }
void ServiceLog::setCapture(Capture c) { capture() = std::move(c); }

}  // namespace vosk
