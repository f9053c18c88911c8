#pragma once
#include <QCoro/QCoroFwd>
#include <QString>

namespace vosk {

// Starts a task that nobody awaits. A failure is logged as a warning "<what> failed" with the
// error and goes no further.
void detachTask(QCoro::Task<void> task, const QString& what);

}  // namespace vosk
