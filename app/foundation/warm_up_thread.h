#pragma once
#include <QString>
#include <functional>

namespace vosk {

// Start-up work moved off the UI thread: loading libraries, parsing settings, laying out a first
// text, ahead of the moment the UI thread needs the result.
class WarmUpThread {
 public:
  // Runs fn on a thread of its own and returns true, where the process may use more than one
  // core. With one core there is nothing to run it beside: the UI thread would only wait for it
  // (or run it twice), so nothing starts and the UI thread does the work when it needs it.
  // The thread has the normal priority: the UI thread soon takes the same locks, and a thread
  // of idle priority holding one would stall it on a busy machine.
  static bool start(const QString& name, std::function<void()> fn);
  // Whether start() runs anything in this process.
  static bool available();
};

}  // namespace vosk
