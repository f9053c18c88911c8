/*
 * Records that start() ran; show() neither checks that nor displays anything.
 */
#include "app/foundation/local_notifier.h"

namespace vosk {

void LocalNotifier::start() { started_ = true; }

QCoro::Task<void> LocalNotifier::show(const QString&, const QString&) { co_return; }

}  // namespace vosk
