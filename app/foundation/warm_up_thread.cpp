/*
 * Runs a function on a one-off thread, or returns false when there is only one core or no
 * function.
 */
#include "app/foundation/warm_up_thread.h"

#include <QThread>

namespace vosk {

bool WarmUpThread::available() { return QThread::idealThreadCount() > 1; }

bool WarmUpThread::start(const QString& name, std::function<void()> fn, When when) {
  if (!available() || !fn) return false;
  QThread* thread = QThread::create(std::move(fn));
  thread->setObjectName(name);
  // No caller gets the pointer, so the thread object must delete itself once finished.
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start(when == When::atLaunch ? QThread::IdlePriority : QThread::InheritPriority);
  return true;
}

}  // namespace vosk
