#include "app/foundation/warm_up_thread.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>

namespace vosk {

namespace {

QMutex g_mutex;
QHash<QString, QPointer<QThread>>& running() {
  static QHash<QString, QPointer<QThread>> threads;
  return threads;
}

}  // namespace

bool WarmUpThread::available() { return QThread::idealThreadCount() > 1; }

bool WarmUpThread::start(const QString& name, std::function<void()> fn, When when) {
  if (!available() || !fn) return false;
  QThread* thread = QThread::create(std::move(fn));
  thread->setObjectName(name);
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  {
    const QMutexLocker lock(&g_mutex);
    running().insert(name, thread);
  }
  thread->start(when == When::atLaunch ? QThread::IdlePriority : QThread::InheritPriority);
  return true;
}

void WarmUpThread::hurry(const QString& name) {
  const QMutexLocker lock(&g_mutex);
  const QPointer<QThread> thread = running().value(name);
  if (thread && thread->isRunning()) thread->setPriority(QThread::NormalPriority);
}

}  // namespace vosk
