/*
 * Decides which transport failures speak against the current endpoint, counts them, and from the
 * third on starts a recovery that looks for a working base URL. recordFailure is the entry: it
 * filters, counts and launches recover(), which asks the installed EndpointConfig to re-resolve
 * and, if that verifies nothing, to fetch the rescue file. A verified result goes through
 * applyApiBase to the configuration, the clients and the session, and clears the counter. The
 * state lives in one instance without locks, so calls are expected from a single thread.
 */
#include "app/service/discovery/endpoint_health.h"

#include "app/foundation/app_config.h"
#include "app/foundation/clock.h"
#include "app/foundation/service_registry.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/api_exception.h"
#include "app/service/device/device_api_client.h"
#include "app/service/discovery/endpoint_config.h"
#include "app/service/discovery/endpoint_resolver.h"

#include <QPointer>
#include "app/service/session/handshake_client.h"
#include "app/service/service_log.h"
#include "app/service/session/session_service.h"

namespace vosk {
namespace {
// These statuses come from a proxy that could not get an answer from the server behind it, so they
// count as network trouble although a response did arrive.
bool isGatewayStatus(const TransportError& e) {
  const auto status = e.status();
  return status && (*status == 502 || *status == 503 || *status == 504);
}

QString logWord(TransportErrorKind kind) {
  switch (kind) {
    case TransportErrorKind::connectTimeout: return QStringLiteral("connectionTimeout");
    case TransportErrorKind::sendTimeout: return QStringLiteral("sendTimeout");
    case TransportErrorKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case TransportErrorKind::badStatus: return QStringLiteral("badResponse");
    case TransportErrorKind::connection: return QStringLiteral("connectionError");
    default: return transportErrorKindName(kind);
  }
}
}  // namespace

EndpointHealth& EndpointHealth::instance() {
  static EndpointHealth health;
  return health;
}

bool EndpointHealth::isNetworkFailure(const TransportError& e) {
  switch (e.kind()) {
    case TransportErrorKind::connectTimeout:
    case TransportErrorKind::sendTimeout:
    case TransportErrorKind::receiveTimeout:
    case TransportErrorKind::connection: return true;
    case TransportErrorKind::badStatus: return isGatewayStatus(e);
    // An unclassified error with a response means the server was reached. Without one, an API
    // exception in the cause decides by its own flag, and anything else is taken as a network
    // failure.
    case TransportErrorKind::other:
      if (e.response()) return false;
      if (const auto* api = e.apiCause()) return api->isNetwork();
      return true;
    default: return false;
  }
}

// Stricter than isNetworkFailure: kind "other" is not counted, even where that function would
// return true for it.
bool EndpointHealth::isCounted(const TransportError& e) {
  switch (e.kind()) {
    case TransportErrorKind::connectTimeout:
    case TransportErrorKind::sendTimeout:
    case TransportErrorKind::receiveTimeout:
    case TransportErrorKind::connection: return true;
    case TransportErrorKind::badStatus: return isGatewayStatus(e);
    default: return false;
  }
}

void EndpointHealth::recordFailure(const TransportError& error) {
  RequestExtras extras = error.request().extras;
  // A request that already carries the mark is not counted again.
  if (extras.flag(extra::ehmCounted)) return;
  if (!isCounted(error)) return;
  extras.set(extra::ehmCounted, true);
  ++failureCount_;
  ServiceLog::warn(QStringLiteral("endpoint health: failure #%1 (%2 %3)")
                       .arg(failureCount_)
                       .arg(logWord(error.kind()), error.request().uri()));
  // The count stays above 2 until a recovery succeeds or resetCount() is called, so each further
  // counted failure calls recovery_ again; recover() itself turns away the calls that come too
  // early.
  if (failureCount_ > 2 && recovery_) {
    // A QCoro task starts at the call and its coroutine runs on after the Task object is
    // destroyed, so dropping it here does not cancel the recovery.
    QCoro::Task<void> started = recovery_();  // runs on its own; not awaited
    Q_UNUSED(started);
  }
}

void EndpointHealth::applyApiBase(const QString& url) {
  // If this throws, no client has been moved yet and the session is still in place.
  AppConfig::setApiBase(url);
  auto& registry = ServiceRegistry::instance();
  if (auto* api = registry.find<ApiClient>()) api->setBaseUrl(url);
  if (auto* handshake = registry.find<HandshakeClient>()) handshake->setBaseUrl(url);
  if (auto* device = registry.find<DeviceApiClient>()) device->setBaseUrl(url);
  if (auto* session = registry.find<SessionService>()) session->dropSession();
}

void EndpointHealth::installRecovery(EndpointConfig* config, std::function<bool()> isOffline) {
  config_ = config;
  isOffline_ = std::move(isOffline);
  recovery_ = [this]() { return recover(); };
}

void EndpointHealth::uninstallRecovery(EndpointConfig* config) {
  // Only a different, non-null owner is protected: with no configuration installed the call goes
  // on and also clears a recovery set through setRecovery().
  if (config_ != config && config_) return;
  config_ = nullptr;
  isOffline_ = {};
  recovery_ = {};
}

bool EndpointHealth::helloVerified() const { return config_ && config_->resolver() && config_->resolver()->verified(); }

QCoro::Task<void> EndpointHealth::recover() {
  // No co_await stands between this check and the line that sets recovering_, so a second call
  // cannot slip in between.
  if (recovering_) co_return;
  // The caller drops the task, so an exception leaving here would go unseen; it is logged instead.
  try {
    if (!AppConfig::isProd()) co_return;  // throws StateError before AppConfig.init
  } catch (const std::exception& e) {
    ServiceLog::error(QStringLiteral("endpoint health: recovery error"), QString::fromUtf8(e.what()));
    co_return;
  }
  Clock& clock = Clock::instance();
  // The gap runs from the start of the last attempt: after one begun at 100000 ms, a call at
  // 129999 returns and one at 130000 goes on.
  if (lastRecoveryAtMs_ && clock.monotonicMs() - *lastRecoveryAtMs_ < kRecoveryGapMs) co_return;
  // Failures while the device has no network say nothing about the endpoint; the last-attempt
  // time stays, so a recovery may run as soon as the network is back.
  if (isOffline_ && isOffline_()) co_return;
  // The configuration may be destroyed while a co_await below is suspended, hence the guarded
  // pointer and the fresh check after each wait.
  QPointer<EndpointConfig> config = config_;
  if (!config) co_return;

  recovering_ = true;
  lastRecoveryAtMs_ = clock.monotonicMs();
  ServiceLog::info(QStringLiteral("endpoint health: threshold reached, attempting re-resolve"));
  try {
    const QString url = co_await config->reResolve();
    // reResolve() also returns a URL when it has merely fallen back to the default, so the
    // verified flag decides, not the string.
    if (config && config->resolver()->verified()) {
      applyApiBase(url);
      failureCount_ = 0;
      ServiceLog::info(QStringLiteral("endpoint health: recovered via re-resolve → ") + url);
      recovering_ = false;
      co_return;
    }
    ServiceLog::info(QStringLiteral("endpoint health: re-resolve failed, trying rescue"));
    std::optional<QString> rescued;
    if (config) rescued = co_await config->rescue();
    // resolver() is read anew because a successful rescue replaces the resolver.
    if (rescued && config && config->resolver()->verified()) {
      applyApiBase(*rescued);
      failureCount_ = 0;
      ServiceLog::info(QStringLiteral("endpoint health: recovered via rescue → ") + *rescued);
      recovering_ = false;
      co_return;
    }
    ServiceLog::warn(QStringLiteral("endpoint health: all recovery attempts failed"));
  } catch (const std::exception& e) {
    ServiceLog::error(QStringLiteral("endpoint health: recovery error"), QString::fromUtf8(e.what()));
  } catch (...) {
    ServiceLog::error(QStringLiteral("endpoint health: recovery error"), QStringLiteral("unknown error"));
  }
  // Reached when both attempts failed or threw. failureCount_ is left alone, so the next counted
  // failure after the gap starts another attempt.
  recovering_ = false;
}

}  // namespace vosk
