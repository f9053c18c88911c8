#include "app/foundation/storage_unavailable_exception.h"

namespace vosk {
namespace {
QString describe(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

std::string textOf(const QString& op, const QString& cause) {
  return QStringLiteral("StorageUnavailableException(%1): %2").arg(op, cause).toStdString();
}
}  // namespace

StorageUnavailableException::StorageUnavailableException(QString op, std::exception_ptr cause)
    : std::runtime_error(textOf(op, describe(cause))), op_(std::move(op)), causeText_(describe(cause)),
      cause_(std::move(cause)) {}

StorageUnavailableException::StorageUnavailableException(QString op, const QString& causeText)
    : std::runtime_error(textOf(op, causeText)), op_(std::move(op)), causeText_(causeText) {}

std::exception_ptr StorageUnavailableException::wrap(const QString& op, std::exception_ptr error) {
  if (!error) return std::make_exception_ptr(StorageUnavailableException(op, QStringLiteral("unknown error")));
  try {
    std::rethrow_exception(error);
  } catch (const StorageUnavailableException&) {
    return error;
  } catch (...) {
    return std::make_exception_ptr(StorageUnavailableException(op, error));
  }
}

}  // namespace vosk
