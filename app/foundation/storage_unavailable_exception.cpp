/*
 * Builds the storage error's text from the operation and its cause, and turns other errors into it
 * without nesting one inside another.
 */
#include "app/foundation/storage_unavailable_exception.h"

#include "app/foundation/app_logger.h"

namespace vosk {
namespace {
std::string textOf(const QString& op, const QString& cause) {
  return QStringLiteral("StorageUnavailableException(%1): %2").arg(op, cause).toStdString();
}
}  // namespace

// cause is moved only in the body, after describe has read it for the text.
StorageUnavailableException::StorageUnavailableException(QString op, std::exception_ptr cause)
    : StorageUnavailableException(std::move(op), AppLogger::describe(cause)) {
  cause_ = std::move(cause);
}

// The base class is initialised first, so textOf reads op before it is moved into op_.
StorageUnavailableException::StorageUnavailableException(QString op, const QString& causeText)
    : std::runtime_error(textOf(op, causeText)), op_(std::move(op)), causeText_(causeText) {}

std::exception_ptr StorageUnavailableException::wrap(const QString& op, std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined, so it is handled before the type test below.
  if (!error) return std::make_exception_ptr(StorageUnavailableException(op, QStringLiteral("unknown error")));
  try {
    std::rethrow_exception(error);
  } catch (const StorageUnavailableException&) {
    // Returned as it is, so a "read" failure wrapped again as "wipe" still says "read".
    return error;
  } catch (...) {
    return std::make_exception_ptr(StorageUnavailableException(op, error));
  }
}

}  // namespace vosk
