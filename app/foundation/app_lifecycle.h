#pragma once
#include "app/foundation/enum_names.h"

#include <QObject>

class QGuiApplication;

namespace vosk {

// Where the application stands in its lifecycle: in the foreground and focused (resumed), shown
// but not focused (inactive), hidden, suspended (paused), or going away (detached).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The application's lifecycle as the services that follow it see it (network monitor, heartbeat,
// refresh coordinator). followApplication() ties it to the Qt application; tests set the state
// directly. Observers connect to stateChanged, which fires only on a change.
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  explicit AppLifecycle(QObject* parent = nullptr);

  AppLifecycleState state() const { return state_; }
  void setState(AppLifecycleState state);

  // Follows the application's state (active → resumed, inactive → inactive, hidden → hidden,
  // suspended → paused) and turns to detached when the application is about to quit.
  void followApplication(QGuiApplication* app);

 signals:
  void stateChanged(vosk::AppLifecycleState state);

 private:
  AppLifecycleState state_ = AppLifecycleState::resumed;
};

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::AppLifecycleState, "resumed", "inactive", "hidden", "paused", "detached");
