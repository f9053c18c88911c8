/*
 * Runs asynchronous QML incubation from zero-delay timers, each slice queuing the next while
 * objects remain.
 */
#include "app/shell/frame/sliced_incubation_controller.h"

#include <QTimer>

namespace vosk {

void SlicedIncubationController::incubatingObjectCountChanged(int count) {
  if (count > 0) schedule();
}

void SlicedIncubationController::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, &SlicedIncubationController::slice);
}

void SlicedIncubationController::slice() {
  // Cleared before incubating, so a count change during the slice can queue another.
  scheduled_ = false;
  incubateFor(kSliceMs);
  if (incubatingObjectCount() > 0) schedule();
}

}  // namespace vosk
