#pragma once
// Runs channel work on the UI thread through Qt's event queue: a posted task never runs inside
// the call that posted it.
#include <QObject>
#include <QPointer>

#include "runner/core/channel/task_dispatcher.h"

namespace vosk {

class QtTaskDispatcher : public TaskDispatcher {
 public:
  // Tasks run on `context`'s thread while it lives; later ones are dropped.
  explicit QtTaskDispatcher(QObject* context) : context_(context) {}
  void Post(std::function<void()> task) override;

 private:
  QPointer<QObject> context_;
};

}  // namespace vosk
