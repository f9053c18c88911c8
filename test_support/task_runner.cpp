/*
 * Pumps the calling thread's Qt event loop until a predicate holds, which is tested before the
 * clock, so finished work succeeds even past the guard.
 */
#include "test_support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vosk::test::detail {

bool spinUntil(const std::function<bool()>& done, int guardMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > guardMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

}  // namespace vosk::test::detail
