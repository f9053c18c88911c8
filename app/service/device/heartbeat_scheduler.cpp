#include "app/service/device/heartbeat_scheduler.h"

#include "app/foundation/app_log_files.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/service/data/background_ports.h"
#include "app/service/device/device_service.h"
#include "app/service/data/event_service.h"
#include "app/service/service_log.h"

namespace vosk {

HeartbeatScheduler::HeartbeatScheduler(DeviceService* device, AppLifecycle* lifecycle, QObject* parent)
    : QObject(parent), device_(device), lifecycle_(lifecycle) {}

HeartbeatScheduler::~HeartbeatScheduler() { close(); }

void HeartbeatScheduler::start() {
  if (lifecycle_ && !lifecycleConnection_)
    lifecycleConnection_ = connect(lifecycle_, &AppLifecycle::changed, this, &HeartbeatScheduler::onLifecycle);
  arm();
}

void HeartbeatScheduler::close() {
  if (lifecycleConnection_) disconnect(lifecycleConnection_);
  lifecycleConnection_ = {};
  timer_.cancel();
  timer_ = {};
}

void HeartbeatScheduler::arm() {
  timer_.cancel();
  scheduleNext();
}

// A periodic timer made of one-shot registrations: each tick books the next one first, so the
// period stays 30 minutes from arming however long a heartbeat takes.
void HeartbeatScheduler::scheduleNext() {
  timer_ = Clock::instance().schedule(kPeriodMs, this, [this] {
    scheduleNext();
    detachTask(tick(), QStringLiteral("heartbeat tick"));
  });
}

void HeartbeatScheduler::onLifecycle(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed:
      detachTask(run(), QStringLiteral("heartbeat"));
      arm();
      break;
    case AppLifecycleState::inactive:
      break;
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
      timer_.cancel();
      timer_ = {};
      break;
  }
}

QCoro::Task<void> HeartbeatScheduler::tick() {
  if (device_) {
    const auto last = device_->lastSignedRequestAt();
    // lastSignedRequestAt is wall-clock milliseconds; the rule is "below 30 minutes".
    if (last && Clock::instance().nowMs() - *last < kPeriodMs) co_return;
  }
  co_await run();
}

QCoro::Task<void> HeartbeatScheduler::run() {
  if (busy_) co_return;
  if (!device_ || !device_->identity()) co_return;
  QPointer<HeartbeatScheduler> self(this);
  busy_ = true;
  try {
    std::optional<QString> region;
    if (auto* regionPort = ServiceRegistry::instance().find<DeviceRegionPort>()) region = regionPort->deviceRegionOrNull();
    QPointer<DeviceService> device = device_;
    auto beat = device->heartbeat(region);
    const std::optional<HeartbeatResult> result = co_await std::move(beat);
    if (!self) co_return;
    // The device call swallows transport failures and answers no result: that is the failed
    // heartbeat after which no events are polled.
    if (!result) throw std::runtime_error("no reply from the service");
    if (auto* events = ServiceRegistry::instance().find<EventService>()) detachTask(events->poll(), QStringLiteral("event poll"));
    AppLogFiles::capCoreLog();
  } catch (...) {
    ServiceLog::warn(QStringLiteral("heartbeat failed: ") + AppLogger::describe(std::current_exception()));
  }
  if (self) busy_ = false;
}

}  // namespace vosk
