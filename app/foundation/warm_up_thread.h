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
  // Work started at launch takes the idle priority, so that it never competes with the first
  // frame's own work; work started once the first frame is out runs at the normal priority, as
  // the UI thread soon takes the same locks and would wait behind an idle-priority holder.
  enum class When { atLaunch, afterFirstFrame };
  static bool start(const QString& name, std::function<void()> fn, When when = When::atLaunch);
  // Whether start() runs anything in this process.
  static bool available();
};

}  // namespace vosk
