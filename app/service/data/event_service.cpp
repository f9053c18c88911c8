/*
 * Polls the provider for queued events and runs them one after another. poll() asks for what
 * follows sinceId_, hands each readable event to dispatch(), and then stores and acknowledges the
 * new position. Handlers look up the service they need in the registry and mostly start its work
 * detached, so only a kick or ban holds up the batch. resetForLogout() raises generation_, which
 * makes a poll still waiting for a reply or handler stop without touching the new account's state.
 */
#include "app/service/data/event_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/activity_service.h"
#include "app/service/transport/api_client.h"
#include "app/service/data/background_ports.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/site_config_service.h"
#include "app/service/models/event_message.h"
#include "app/service/data/notice_service.h"
#include "app/service/service_log.h"

#include <cmath>

namespace vosk {

namespace {

// An integer read from a JSON number (a decimal one truncated); none for anything else.
std::optional<qint64> numberOf(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // Infinity and NaN have no integer value, and converting them would be undefined. A finite
    // 12.9 becomes 12, while the string "12" gives none.
    if (!std::isfinite(value)) return std::nullopt;
    return qint64(std::trunc(value));
  }
  return std::nullopt;
}

QString describe(std::exception_ptr error) { return AppLogger::describe(error); }

}  // namespace

EventService::EventService(ApiClient* api, LocalStorage* storage, QObject* parent)
    : QObject(parent), api_(api), storage_(storage) {}

// Has to run before the first poll, which would otherwise ask from id 0 again.
void EventService::start() {
  if (storage_) sinceId_ = storage_->readInt(QString::fromLatin1(kSinceIdKey), 0);
}

QCoro::Task<void> EventService::poll() {
  const qint64 now = Clock::instance().monotonicMs();
  // A running poll turns others away for 30 seconds from its start; after that a new one may
  // begin, so a request that hangs cannot block polling for good. With a start at 100000 ms, a
  // call at 129999 returns and one at 130000 goes ahead.
  if (polling_ && now - lastPollAtMono_ < kShareMs) co_return;
  if (!SessionController::isLoggedIn()) co_return;
  QPointer<EventService> self(this);
  polling_ = true;
  lastPollAtMono_ = now;
  const int g = generation_;
  try {
    QCoro::Task<Json> request = pollRequest(sinceId_);
    Json reply = co_await std::move(request);
    // polling_ is left alone, since the reset has cleared it and a newer poll may have set it
    // again.
    if (!self || generation_ != g) co_return;
    const auto dataIt = reply.is_object() ? reply.find("data") : reply.end();
    if (!reply.is_object() || dataIt == reply.end() || !dataIt->is_object()) {
      polling_ = false;
      co_return;
    }
    const Json data = *dataIt;
    Json events = Json::array();
    if (const auto it = data.find("events"); it != data.end() && !it->is_null()) {
      // The throw leaves the position unchanged and nothing acknowledged. A missing or null list
      // counts as empty instead, and next_id still takes effect.
      if (!it->is_array()) throw std::runtime_error("data.events is not a list");
      events = *it;
    }
    // Without a usable next_id this equals the current position, so the batch is handled but
    // neither stored nor acknowledged.
    const qint64 next = numberOf(data, "next_id").value_or(sinceId_);
    for (std::size_t i = 0; i < events.size(); ++i) {
      const Json& raw = events[i];
      const std::optional<qint64> id = numberOf(raw, "id");
      // An event without an id cannot be recognised again, so it runs each time it is delivered.
      if (id && dispatched_.contains(*id)) continue;
      // The parse here is only a trial, kept apart so that its exception skips one event rather
      // than ending the poll; dispatch() parses again.
      bool readable = raw.is_object();
      if (readable) {
        try {
          (void)EventMessage::fromJson(raw);
        } catch (...) {
          readable = false;
        }
      }
      if (!readable) {
        ServiceLog::warn(QStringLiteral("event skipped: malformed event at index %1 (id %2)")
                             .arg(i)
                             .arg(id ? QString::number(*id) : QStringLiteral("none")));
        continue;
      }
      // Remembered before the handler runs, so an event whose handler throws is not tried again.
      // If 12 throws in a batch of 11, 12 and 13, the position stays put, and when the batch comes
      // again only 13 runs.
      if (id) remember(*id);
      QCoro::Task<void> handled = dispatch(raw);
      co_await std::move(handled);
      // A kick signs the account out inside its handler. Going on after the reset would run the
      // old account's events and overwrite the cleared position.
      if (!self || generation_ != g) co_return;
    }
    // The position only moves forward: from 10, a next_id of 13 is stored and acknowledged, while
    // 10 or 7 changes nothing.
    if (sinceId_ < next) {
      sinceId_ = next;
      if (storage_) detachTask(storage_->write(QString::fromLatin1(kSinceIdKey), next), QStringLiteral("event id store"));
      ack(next);
    }
  } catch (...) {
    if (!self) co_return;
    ServiceLog::warn(QStringLiteral("event poll failed: ") + describe(std::current_exception()));
  }
  if (self && generation_ == g) polling_ = false;
}

QCoro::Task<Json> EventService::pollRequest(qint64 sinceId) {
  if (!api_) throw std::runtime_error("no API client");
  Json body = {{"since_id", sinceId}, {"wait", 0}};
  const QString path = QString::fromLatin1(kPollPath);
  QCoro::Task<HttpResponse> request = api_->post(path, std::move(body));
  const HttpResponse response = co_await std::move(request);
  // An empty reply becomes an empty object, which poll() treats as having no data and ends
  // quietly.
  if (!response.hasBody() || response.body.is_null()) co_return Json::object();
  co_return Json(response.body);
}

QCoro::Task<void> EventService::ackRequest(qint64 upToId) {
  if (!api_) co_return;
  Json body = {{"up_to_id", upToId}};
  const QString path = QString::fromLatin1(kAckPath);
  QCoro::Task<HttpResponse> request = api_->post(path, std::move(body));
  co_await std::move(request);
}

void EventService::ack(qint64 upToId) {
  auto quiet = [](QCoro::Task<void> task) -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (...) {
      // The next poll starts from the stored id anyway.
    }
  };
  // QCoro tasks start at once and keep running when the task object is dropped, so the request
  // goes out without anyone awaiting it. The wrapper swallows its failure.
  QCoro::Task<void> sent = quiet(ackRequest(upToId));
  Q_UNUSED(sent);
}

// Types not listed here fall through without effect, and poll() still counts them as handled, so
// an event this build does not know cannot block the queue.
QCoro::Task<void> EventService::dispatch(Json event) {
  const EventMessage message = EventMessage::fromJson(event);
  const QString& type = message.type;
  if (type == QLatin1String("device_kicked")) {
    co_await onKicked(false);
  } else if (type == QLatin1String("device_banned")) {
    co_await onKicked(true);
  } else if (type == QLatin1String("force_switch_server")) {
    onForceSwitch(message.payload);
  } else if (type == QLatin1String("notice_pushed")) {
    onNoticePushed();
  } else if (type == QLatin1String("config_updated")) {
    onConfigUpdated();
  } else if (type == QLatin1String("nodes_updated")) {
    onNodesUpdated();
  } else if (type == QLatin1String("activity_reward")) {
    ActivityService::onRewardEvent();
  } else if (type == QLatin1String("log_upload_request")) {
    onLogUploadRequest(message);
  } else if (type == QLatin1String("log_capture_set")) {
    onLogCaptureSet(message);
  }
}

QCoro::Task<void> EventService::onKicked(bool banned) {
  auto& registry = ServiceRegistry::instance();
  // The VPN goes down before the sign-out, and both are awaited so that the dialog comes last. The
  // dialog is detached, or the poll would wait for the user to close it.
  if (auto* vpn = registry.find<VpnDisconnectPort>()) co_await vpn->disconnectIfActive();
  if (auto* session = registry.find<SessionController>()) co_await session->logout();
  const QString title = TextLookup::text(banned ? QStringLiteral("event.banned.title") : QStringLiteral("event.kicked.title"));
  const QString body = TextLookup::text(banned ? QStringLiteral("event.banned.body") : QStringLiteral("event.kicked.body"));
  detachTask(UiHost::instance().alert(body, title), QStringLiteral("device sign-out dialog"));
}

void EventService::onForceSwitch(const Json& payload) {
  const std::optional<qint64> id = numberOf(payload, "server_id");
  if (!id || *id <= 0) return;
  auto* servers = ServiceRegistry::instance().find<ServerListPort>();
  // The selection must change before the reconnect below, which is what brings the new node into
  // use. With an idle VPN only the selection changes.
  if (!servers || !servers->selectNodeById(*id)) return;
  auto* vpn = ServiceRegistry::instance().find<VpnSwitchPort>();
  if (!vpn || !vpn->isConnectedOrConnecting()) return;
  auto reconnect = [](VpnSwitchPort* port) -> QCoro::Task<void> {
    co_await port->disconnect();
    co_await port->connectGuarded();
  };
  detachTask(reconnect(vpn), QStringLiteral("forced server switch"));
}

void EventService::onNoticePushed() {
  if (auto* notices = ServiceRegistry::instance().find<NoticeService>())
    detachTask(notices->refresh(), QStringLiteral("notice refresh"));
}

void EventService::onConfigUpdated() {
  auto& registry = ServiceRegistry::instance();
  if (auto* site = registry.find<SiteConfigService>()) detachTask(site->refresh(), QStringLiteral("site config refresh"));
  if (auto* bundle = registry.find<AppConfigBundleService>())
    detachTask(bundle->refresh(), QStringLiteral("config bundle refresh"));
}

void EventService::onNodesUpdated() {
  // A fresh fetch: a running one may have been answered before the change.
  if (auto* servers = ServiceRegistry::instance().find<ServerListPort>())
    detachTask(servers->startFetch(), QStringLiteral("node list refresh"));
}

namespace {
DiagnosticsEvent diagnosticsEvent(const EventMessage& message) {
  DiagnosticsEvent event;
  event.ts = message.ts;
  // The payload crosses between two JSON types by way of text. With exceptions turned off, a
  // failed parse gives a discarded value, which the next line replaces with an empty object, as it
  // does a list or null.
  event.payload = nlohmann::json::parse(JsonText::compact(message.payload).toStdString(), nullptr, false);
  if (!event.payload.is_object()) event.payload = nlohmann::json::object();
  return event;
}
}  // namespace

void EventService::onLogUploadRequest(const EventMessage& message) {
  ServiceLog::info(QStringLiteral("log upload requested by the service"));
  if (auto* diagnostics = ServiceRegistry::instance().find<DiagnosticsService>())
    detachTask(diagnostics->uploadOnRequest(diagnosticsEvent(message)), QStringLiteral("requested log upload"));
}

void EventService::onLogCaptureSet(const EventMessage& message) {
  ServiceLog::info(QStringLiteral("log capture set by the service"));
  if (auto* diagnostics = ServiceRegistry::instance().find<DiagnosticsService>())
    detachTask(diagnostics->applyLogCapture(diagnosticsEvent(message)), QStringLiteral("log capture"));
}

// The set answers lookups and the list keeps arrival order, so both must change together. With 512
// ids held, adding another drops the oldest.
void EventService::remember(qint64 id) {
  if (dispatched_.contains(id)) return;
  dispatched_.insert(id);
  dispatchedOrder_.append(id);
  while (dispatchedOrder_.size() > kRememberedIds) dispatched_.remove(dispatchedOrder_.takeFirst());
}

// The stored id is zeroed along with the one in memory; otherwise the next start() would give a
// new account the old one's position and its earlier events would be passed over.
void EventService::resetForLogout() {
  ++generation_;
  polling_ = false;
  lastPollAtMono_ = 0;
  sinceId_ = 0;
  dispatched_.clear();
  dispatchedOrder_.clear();
  if (storage_) detachTask(storage_->write(QString::fromLatin1(kSinceIdKey), qint64(0)), QStringLiteral("event id reset"));
}

}  // namespace vosk
