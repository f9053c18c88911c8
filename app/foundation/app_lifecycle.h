#pragma once
#include <QObject>

namespace vosk {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The application's lifecycle as the platform reports it: the window shown again (resumed),
// hidden to the tray (hidden), minimised (paused), closing (detached). Services that run in
// the background observe it; the window glue reports changes through report().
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

 signals:
  void changed(vosk::AppLifecycleState state);

 private:
  AppLifecycleState state_ = AppLifecycleState::resumed;
};

}  // namespace vosk
