#pragma once
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <stdexcept>

class QJSEngine;

namespace vosk {

// Raised when a QML action fails: its JavaScript error, or the rejection of the promise it
// returned.
class QmlActionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs a QML callback as an asynchronous action: when it returns a thenable (a Promise, a
// QCoro QmlTask) the task waits for it to settle; a thrown error or a rejection fails the task.
QCoro::Task<void> runJsAction(QJSEngine* engine, QJSValue function);

}  // namespace vosk
