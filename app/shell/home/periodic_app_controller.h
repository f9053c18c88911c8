#pragma once
#include "app/foundation/clock.h"

#include <QObject>
#include <QPointer>

namespace vosk {

class ServerListPort;
class SessionController;
class UserService;

// The app-wide holder of the signed-in state, the user's data and the server list for periodic
// work. This build schedules nothing with it (the heartbeat, the home refresh and the event poll
// keep the data fresh); it owns at most one timer, which its close cancels.
class PeriodicAppController : public QObject {
  Q_OBJECT
 public:
  PeriodicAppController(SessionController* session, UserService* users, ServerListPort* servers, QObject* parent = nullptr)
      : QObject(parent), session_(session), users_(users), servers_(servers) {}
  ~PeriodicAppController() override { close(); }

  void close() { timer_.cancel(); }
  bool hasTimer() const { return timer_.active(); }

 private:
  SessionController* session_;
  UserService* users_;
  ServerListPort* servers_;
  TimerHandle timer_;
};

}  // namespace vosk
