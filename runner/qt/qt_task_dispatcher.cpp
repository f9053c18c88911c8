/*
 * Queues a task for the context's event loop, or drops it when either is null.
 */
#include "runner/qt/qt_task_dispatcher.h"

#include <QMetaObject>

namespace vosk {

void QtTaskDispatcher::Post(std::function<void()> task) {
  QObject* context = context_.data();
  if (!context || !task) return;
  QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}

}  // namespace vosk
