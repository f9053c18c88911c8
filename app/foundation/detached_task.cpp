/*
 * Awaits the task inside a wrapper coroutine, so an exception ends in its catch block as a logged
 * warning though no caller awaits the result.
 */
#include "app/foundation/detached_task.h"

#include <QCoro/QCoroTask>

#include "app/foundation/app_logger.h"

namespace vosk {
namespace {
QCoro::Task<void> guarded(QCoro::Task<void> task, QString what) {
  try {
    co_await std::move(task);
  } catch (...) {
    AppLogger::warn(what + QStringLiteral(" failed"), std::current_exception());
  }
}
}  // namespace

void detachTask(QCoro::Task<void> task, const QString& what) { (void)guarded(std::move(task), what); }

}  // namespace vosk
