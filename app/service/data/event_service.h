#pragma once
#include "app/foundation/session_ports.h"
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>

namespace vosk {

class ApiClient;
class LocalStorage;
struct EventMessage;

// The provider's queue of pushed events for the signed-in account. There is no push channel:
// the heartbeat and the refresh coordinator poll it. Each event goes to its handler in order,
// the highest id seen is stored and acknowledged.
//
// One malformed event does not hold the queue up: events are read one by one, a malformed one
// is logged, skipped and acknowledged with the rest of its batch. Events already handed to
// their handler are remembered by id, so a batch that comes again (after a failed poll or
// acknowledgement) does not run them twice.
class EventService : public QObject, public AccountResetAt<AccountResetSlot::eventService> {
  Q_OBJECT
 public:
  static constexpr const char* kSinceIdKey = "event.since_id";
  static constexpr const char* kPollPath = "/api/v1/app/event/poll";
  static constexpr const char* kAckPath = "/api/v1/app/event/ack";
  static constexpr qint64 kShareMs = 30'000;
  static constexpr int kRememberedIds = 512;

  EventService(ApiClient* api, LocalStorage* storage, QObject* parent = nullptr);

  // Reads the stored id (the registration's start step).
  void start();

  qint64 sinceId() const { return sinceId_; }
  bool polling() const { return polling_; }
  int generation() const { return generation_; }

  QCoro::Task<void> poll();  // never throws
  QCoro::Task<Json> pollRequest(qint64 sinceId);
  QCoro::Task<void> ackRequest(qint64 upToId);
  void ack(qint64 upToId);
  QCoro::Task<void> dispatch(Json event);

  void resetForLogout() override;

 private:
  QCoro::Task<void> onKicked(bool banned);
  void onForceSwitch(const Json& payload);
  void onNoticePushed();
  void onConfigUpdated();
  void onNodesUpdated();
  void onLogUploadRequest(const EventMessage& message);
  void onLogCaptureSet(const EventMessage& message);
  void remember(qint64 id);

  QPointer<ApiClient> api_;
  LocalStorage* storage_;
  qint64 sinceId_ = 0;
  bool polling_ = false;
  qint64 lastPollAtMono_ = 0;
  bool everPolled_ = false;
  int generation_ = 0;
  QSet<qint64> dispatched_;
  QList<qint64> dispatchedOrder_;
};

}  // namespace vosk
