#pragma once
#include "app/foundation/enum_names.h"

#include <QObject>

class QGuiApplication;
class QWindow;

namespace vosk {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The application's lifecycle as the platform reports it: the window shown again (resumed),
// hidden to the tray (hidden), minimised (paused), closing (detached). Services that run in
// the background observe it; the window glue reports changes through report(), or
// followApplication() ties it to the Qt application's state.
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  AppLifecycleState state() const { return state_; }
  // Every report reaches the observers, also a repeated state (a second resume sends a second
  // heartbeat, as the platform would).
  void report(AppLifecycleState state) {
    state_ = state;
    emit changed(state);
  }

  // Follows the application's state (active → resumed, inactive → inactive, hidden → hidden,
  // suspended → paused) and reports detached when the application is about to quit.
  void followApplication(QGuiApplication* app);
  // Follows the main window: hidden (to the tray) → hidden, minimised → paused, shown again
  // after either → resumed. Only changes between these are reported.
  void followWindow(QWindow* window);

 signals:
  void changed(vosk::AppLifecycleState state);

 private:
  AppLifecycleState state_ = AppLifecycleState::resumed;
};

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::AppLifecycleState, "resumed", "inactive", "hidden", "paused", "detached");
