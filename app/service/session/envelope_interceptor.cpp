/*
 * Carries API requests through sealing, signing, opening and one round of recovery. On the way out
 * it signs the canonical plain body, seals it, and leaves the path, query and plain body in the
 * request's extras; the reply handler and the retry depend on those marks. On an error it opens
 * the body, reads its error code and either repairs the session or device state and resends
 * through the main client, or passes the error on after deciding whether the login must end. Many
 * steps suspend, and the stage can be destroyed meanwhile, so members are touched after such a
 * wait only once a guard has been checked.
 */
#include "app/service/session/envelope_interceptor.h"

#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/session_ports.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/api_errors.h"
#include "app/service/device/device_service.h"
#include "app/service/device/device_signer.h"
#include "app/service/discovery/endpoint_health.h"
#include "app/service/session/envelope.h"
#include "app/service/device/request_canon.h"
#include "app/service/service_log.h"
#include "app/service/session/session_service.h"

namespace vosk {
namespace {

// Swallows every exception because the caller drops the task and nobody would receive one.
QCoro::Task<void> disconnectQuietly(VpnDisconnectPort* vpn) {
  try {
    co_await vpn->disconnectIfActive();
  } catch (...) {
    ServiceLog::warn(QStringLiteral("tunnel teardown after device status failed"), errorText(std::current_exception()));
  }
}

// The session id a sealed request went out under (its body is the envelope by then).
std::optional<QString> sealedSid(const HttpRequest& request) {
  if (const auto* body = std::get_if<Json>(&request.body)) return JsonText::string(*body, "sid");
  return std::nullopt;
}

// A missing header or one that is not a number gives nullopt: "7" gives 7, "x" gives nothing.
std::optional<qint64> signedSecretVer(const HttpRequest& request) {
  const auto header = request.headers.value("X-Device-SecretVer");
  if (!header) return std::nullopt;
  bool ok = false;
  const qint64 v = header->toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

}  // namespace

EnvelopeInterceptor::EnvelopeInterceptor(SessionService* sessions, DeviceService* devices)
    : sessions_(sessions), devices_(devices) {}

// The handshake path is left out because that exchange is what establishes the session; sealing it
// would need the key it is meant to produce.
bool EnvelopeInterceptor::isSealedPath(const QString& path) {
  return path.startsWith(QLatin1String(kApiPrefix)) && path != QLatin1String(kHandshakePath);
}

// These paths skip only the device signature; onRequest still seals their bodies. Signing the
// registration would make it wait for the identity it is there to obtain.
bool EnvelopeInterceptor::isUnsignedPath(const QString& path) {
  return path == QLatin1String("/api/v1/app/device/register") || path == QLatin1String("/api/v1/app/ping");
}

QCoro::Task<HttpHeaders> EnvelopeInterceptor::deviceHeaders(const QString& query, const QString& path,
                                                            const QByteArray& bodyBytes) {
  // The stage and its services go with the client; a registration can still finish after that
  // (the client closing while the new identity is stored) and finds nothing to sign with.
  QPointer<SessionService> sessions(sessions_);
  // Both guards live in the coroutine frame, so they can still be read after the stage itself is
  // gone. The code after the wait uses them and no member.
  QPointer<DeviceService> devices(devices_);
  const DeviceIdentity identity = co_await devices->ensureIdentity();
  if (!sessions || !devices) throw ApiException(QStringLiteral("app envelope failed: the client closed"));
  HttpHeaders headers = DeviceSigner::headers(query, *sessions->crypto(), identity.deviceId, identity.secret, path,
                                              bodyBytes, identity.secretVer);
  devices->markSignedRequest();
  co_return headers;
}

QCoro::Task<HttpRequest> EnvelopeInterceptor::onRequest(HttpRequest request) {
  const QString path = request.path;
  if (!isSealedPath(path)) co_return request;

  std::exception_ptr failure;
  try {
    // The canonical plain body is fixed before anything else: the signature and the seal both use
    // its bytes, and the retry starts again from this JSON. The signature therefore covers the
    // plaintext, not the envelope.
    const Json plain = RequestCanon::body(request.body);
    const QString query = RequestCanon::query(request.query);
    const QByteArray bytes = RequestCanon::bodyBytes(plain);
    if (!isUnsignedPath(path)) {
      // Held as a local copy because alive_ itself disappears with the stage.
      const std::weak_ptr<const bool> alive = alive_;
      const HttpHeaders signature = co_await deviceHeaders(query, path, bytes);
      // The sealing below reads sessions_, so the stage must be known to exist before execution
      // goes on.
      if (alive.expired()) throw ApiException(QStringLiteral("app envelope failed: the client closed"));
      request.headers.merge(signature);
    }
    Json envelope = co_await sessions_->sealBytes(query, path, bytes);
    request.body = std::move(envelope);
    request.contentType = QStringLiteral("application/json");
    request.headers.set("Content-Type", QByteArray("application/json"));
    // This mark tells onResponse that the request went out sealed. The query is kept beside it in
    // canonical form because the reply's associated data needs exactly the same text.
    request.extras.set(extra::appPath, path.toStdString());
    request.extras.set(extra::appQuery, query.toStdString());
    request.extras.set(extra::appPlainBody, plain);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return request;

  ServiceLog::error(QStringLiteral("AppEnvelope onRequest failed"), errorText(failure));
  // An ApiException passes through unchanged, and anything else is wrapped in one. Only a
  // TransportError can carry the network flag, so a lost connection during the preparation can
  // still be recognized as such.
  std::exception_ptr api;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException&) {
    api = failure;
  } catch (const TransportError& e) {
    api = std::make_exception_ptr(
        ApiException::withCause(QStringLiteral("app envelope failed"), failure, EndpointHealth::isNetworkFailure(e)));
  } catch (...) {
    api = std::make_exception_ptr(ApiException::withCause(QStringLiteral("app envelope failed"), failure, false));
  }
  throw TransportError(request, TransportErrorKind::other, errorText(api), api);
}

QCoro::Task<HttpResponse> EnvelopeInterceptor::onResponse(HttpResponse response) {
  const auto appPath = response.request.extras.text(extra::appPath);
  // Without the mark this stage did not seal the request, so the reply passes untouched.
  if (!appPath) co_return response;

  std::exception_ptr failure;
  if (Envelope::looksSealed(response.body)) {
    try {
      const QString query = response.request.extras.text(extra::appQuery).value_or(QString());
      // Opens with the path and query recorded at sealing time, since a difference in either makes
      // the tag check fail.
      response.body = sessions_->open(query, response.body, *appPath);
      co_return response;
    } catch (...) {
      failure = std::current_exception();
    }
    ServiceLog::error(QStringLiteral("AppEnvelope decrypt failed"), errorText(failure));
  } else {
    // Over HTTPS the service may answer a sealed request in the clear: TLS already protects the
    // reply. Over plain HTTP anyone on the path could have made it without the session key.
    if (!HttpRequest::isPlainHttp(response.request.baseUrl)) co_return response;
    failure = std::make_exception_ptr(ApiException(QStringLiteral("plain response to sealed request")));
    ServiceLog::error(QStringLiteral("AppEnvelope decrypt failed"), errorText(failure));
  }
  std::exception_ptr api;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException&) {
    api = failure;
  } catch (...) {
    api = std::make_exception_ptr(ApiException::withCause(QStringLiteral("app decrypt failed"), failure, false));
  }
  throw TransportError(response.request, TransportErrorKind::other, errorText(api), api, response);
}

// Opening is best effort here: on failure the error keeps its sealed body and is still passed
// along. onError then finds a code only if one stands in the clear beside the sealed fields.
void EnvelopeInterceptor::openErrorBody(TransportError& error) {
  if (!error.response() || !Envelope::looksSealed(error.body())) return;
  try {
    const QString query = error.request().extras.text(extra::appQuery).value_or(QString());
    Json opened = sessions_->open(query, error.body(), error.request().path);
    error.setResponseBody(std::move(opened));
  } catch (...) {
    ServiceLog::warn(QStringLiteral("AppEnvelope onError decrypt failed: ") + errorText(std::current_exception()));
  }
}

// Decides whether a rejection ends the login. Without force, the code must be an auth code, must
// not be marked terminal: false, and must not be a missing-token complaint about a request that
// carried no token. An absent terminal flag does not stop it. Force skips these three tests but
// not the management token test.
void EnvelopeInterceptor::handleAuthCode(const QString& code, std::optional<bool> terminal, const HttpRequest& request,
                                         bool force) {
  if (!force) {
    if (!ApiErrors::isAuthCode(code)) return;
    if (terminal && !*terminal) return;
    if (code == QLatin1String("APP_AUTH_MISSING_TOKEN") && !request.headers.has("Authorization")) {
      ServiceLog::warn(QStringLiteral("bare request rejected (%1) — session left intact: %2").arg(code, request.path));
      return;
    }
  }
  // Applies to forced calls too: a rejected management token says nothing about the user's own
  // session.
  if (request.extras.flag(extra::appMgmtToken)) {
    ServiceLog::warn(QStringLiteral("mgmt token rejected (%1) — leaving session intact").arg(code));
    return;
  }
  auto& registry = ServiceRegistry::instance();
  auto* controller = registry.find<SessionController>();
  if (!controller) return;
  if (code == QLatin1String("APP_DEV_STATUS_KICKED") || code == QLatin1String("APP_DEV_STATUS_BANNED")) {
    if (auto* vpn = registry.find<VpnDisconnectPort>()) {
      // The teardown starts at once and runs on after the task object is dropped, so clearing the
      // session does not wait for it.
      QCoro::Task<void> stop = disconnectQuietly(vpn);
      Q_UNUSED(stop);
    }
  }
  controller->clearSession(code, request.path);
}

QCoro::Task<ErrorOutcome> EnvelopeInterceptor::retry(HttpRequest request) {
  // Limits recovery to one round: when the resend fails as well, onError sees the flag and picks
  // no further action.
  request.extras.set(extra::appRetryDone, true);
  // The body is an envelope by now. Putting the plain JSON back lets the next pass seal it under
  // the current session with a new nonce and time, instead of sealing an envelope inside another.
  if (const Json* plain = request.extras.find(extra::appPlainBody)) request.body = *plain;
  // These marks and the device headers describe the rejected attempt; the resend goes through the
  // chain again and gets its own.
  request.extras.remove(extra::appPath);
  request.extras.remove(extra::appQuery);
  request.extras.remove(extra::appPlainBody);
  for (const auto& name : DeviceSigner::headerNames()) request.headers.remove(name);

  QPointer<ApiClient> client = client_;
  std::optional<HttpResponse> response;
  std::optional<TransportError> transport;
  std::exception_ptr other;
  try {
    if (!client) throw std::runtime_error("the main client is gone");
    response = co_await client->fetch(request);
  } catch (const TransportError& e) {
    transport = e;
  } catch (...) {
    other = std::current_exception();
  }
  if (response) co_return ErrorOutcome::resolve(std::move(*response));
  // The resend's error replaces the first one, so the caller sees the latest answer.
  if (transport) co_return ErrorOutcome::next(std::move(*transport));
  ServiceLog::error(QStringLiteral("AppEnvelope retry threw"), errorText(other));
  co_return ErrorOutcome::next(TransportError(request, TransportErrorKind::other, errorText(other), other));
}

QCoro::Task<ErrorOutcome> EnvelopeInterceptor::onError(TransportError error) {
  const HttpRequest request = error.request();
  if (!isSealedPath(request.path)) co_return ErrorOutcome::next(std::move(error));

  openErrorBody(error);
  const Json& body = error.body();
  const auto code = JsonText::string(body, "error_code");
  if (!code) co_return ErrorOutcome::next(std::move(error));
  std::optional<bool> terminal;
  if (body.is_object()) {
    const auto it = body.find("terminal");
    // A missing or non-boolean value stays nullopt, which handleAuthCode treats like true.
    if (it != body.end() && it->is_boolean()) terminal = it->get<bool>();
  }

  const bool retried = request.extras.flag(extra::appRetryDone);
  auto* controller = ServiceRegistry::instance().find<SessionController>();
  // Settles what an unknown device means. When signed in, the forced path ends the login; when
  // signed out, the device registers again and the request is resent.
  const bool signedIn = controller && controller->loggedIn();

  enum class Action { none, renewThenRetry, retry, reregisterThenRetry, rotateThenRetry, forcedAuth };
  Action action = Action::none;
  // Unknown session or failed decryption calls for a new session, and a bad device signature for a
  // new secret. Skew and replay codes need only a resend, because that brings a new timestamp and
  // nonce. Codes outside the table go to handleAuthCode.
  if (!retried) {
    if (*code == QLatin1String("APP_ENC_UNKNOWN_SID") || *code == QLatin1String("APP_ENC_DECRYPT_FAIL"))
      action = Action::renewThenRetry;
    else if (*code == QLatin1String("APP_ENC_TIMESTAMP_SKEW") || *code == QLatin1String("APP_ENC_NONCE_REPLAY") ||
             *code == QLatin1String("APP_DEV_TIMESTAMP_SKEW") || *code == QLatin1String("APP_DEV_NONCE_REPLAY"))
      action = Action::retry;
    else if (*code == QLatin1String("APP_DEV_UNKNOWN"))
      action = signedIn ? Action::forcedAuth : Action::reregisterThenRetry;
    else if (*code == QLatin1String("APP_DEV_SIG_INVALID"))
      action = Action::rotateThenRetry;
  }

  if (action == Action::none || action == Action::forcedAuth) {
    handleAuthCode(*code, terminal, request, action == Action::forcedAuth);
    co_return ErrorOutcome::next(std::move(error));
  }

  // The recovery waits; the stage (and its client) may end meanwhile.
  const std::weak_ptr<const bool> alive = alive_;
  QPointer<DeviceService> devices(devices_);
  std::exception_ptr recoveryFailure;
  try {
    switch (action) {
      case Action::renewThenRetry: {
        // When another failing request already renewed the session this one was sealed under,
        // its resend simply uses the new session.
        const auto sid = sealedSid(request);
        const auto& current = sessions_->session();
        // Only a differing id skips the renewal: sealed under "A" with "B" now current means
        // resend at once. If either id is absent, the session is renewed.
        if (!(sid && current && current->sessionId != *sid)) co_await sessions_->renew();
        break;
      }
      case Action::reregisterThenRetry: {
        const auto sentId = request.headers.value("X-Device-Id");
        const auto& identity = devices_->identity();
        // Same idea for devices: a request sent as "d1" while the identity is already "d2" must
        // not wipe the newer registration.
        if (!(sentId && identity && identity->deviceId != QString::fromUtf8(*sentId))) {
          co_await devices->clearIdentity();
          // Clearing suspends, so the service may have gone by the time it finishes.
          if (devices) co_await devices->ensureIdentity();
        }
        break;
      }
      // Passes along the secret version the rejected request was signed with, or nullopt if it
      // carried no readable one.
      case Action::rotateThenRetry: co_await devices_->rotateSecret(signedSecretVer(request)); break;
      default: break;
    }
  } catch (...) {
    recoveryFailure = std::current_exception();
  }
  // Comes before everything that follows, since retry reads client_. The caller gets the original
  // error.
  if (alive.expired()) co_return ErrorOutcome::next(std::move(error));
  if (recoveryFailure) {
    ServiceLog::error(QStringLiteral("AppEnvelope recovery failed for ") + *code, errorText(recoveryFailure));
    // Not forced, so the code goes through the usual auth tests. The original rejection is passed
    // on, while the recovery's own failure is only logged.
    handleAuthCode(*code, terminal, request, false);
    co_return ErrorOutcome::next(std::move(error));
  }
  co_return co_await retry(request);
}

}  // namespace vosk
