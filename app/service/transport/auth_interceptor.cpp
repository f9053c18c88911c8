/*
 * Prepares outgoing requests and reacts to rejected ones. onRequest fills in an Authorization
 * value where the caller gave none, then stamps the language, platform and version headers. The
 * token comes from the live session first and from the secret store second; when neither yields
 * one, requiresAuth decides between sending the request bare and failing it locally. onError hands
 * the error on, whether or not it called the callback.
 */
#include "app/service/transport/auth_interceptor.h"

#include "app/foundation/secret_store.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/service/transport/accept_language.h"
#include "app/service/transport/api_exception.h"
#include "app/foundation/text_lookup.h"
#include "app/service/service_log.h"

#include <QCoreApplication>

namespace vosk {

AuthInterceptor::AuthInterceptor(SecretStore* secureStorage, std::function<void()> onUnauthorized,
                                 VersionReader versionReader)
    : storage_(secureStorage), onUnauthorized_(std::move(onUnauthorized)), versionReader_(std::move(versionReader)) {
  // An empty reader is replaced here; an empty application version becomes nullopt, which
  // appVersion turns into "0.0.0".
  if (!versionReader_) {
    versionReader_ = []() -> std::optional<QString> {
      const QString v = QCoreApplication::applicationVersion();
      if (v.isEmpty()) return std::nullopt;
      return v;
    };
  }
}

bool AuthInterceptor::isPublicPath(const QString& path) {
  static const QStringList paths = {
      "/api/v1/app/handshake/init",    "/api/v1/app/config/bundle",   "/api/v1/app/config/version",
      "/api/v1/app/config/site",       "/api/v1/app/device/register", "/api/v1/app/ping",
      "/api/v1/app/upgrade/check",     "/api/v1/app/rule-set/manifest", "/api/v1/app/rule-set/download",
      "/api/v1/app/invite/pv",         "/api/v1/app/invite/check",    "/api/v1/app/invite/match",
  };
  // Whole-path, case-sensitive match: "/api/v1/app/ping" is public, "/api/v1/app/ping/" is not.
  return paths.contains(path);
}

bool AuthInterceptor::requiresAuth(const HttpRequest& request) {
  // Before login a missing token stops no request.
  if (!SessionController::isLoggedIn()) return false;
  const QString& path = request.path;
  return path.startsWith(QLatin1String("/api/v1/app/")) && !path.startsWith(QLatin1String("/api/v1/app/auth/")) &&
         !isPublicPath(path);
}

QCoro::Task<std::optional<QString>> AuthInterceptor::readToken() {
  if (auto* controller = ServiceRegistry::instance().find<SessionController>(); controller && !controller->authData().isEmpty())
    co_return controller->authData();
  if (!storage_) co_return std::nullopt;
  // Both copies live in the coroutine frame, so the code after the await can test for destruction
  // without touching a member.
  const std::weak_ptr<const bool> alive = alive_;
  SecretStore* storage = storage_;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    std::optional<QString> value;
    std::exception_ptr failure;
    try {
      value = co_await storage->read(QString::fromLatin1(SessionController::kTokenName));
    } catch (...) {
      failure = std::current_exception();
    }
    // Must come before the log and the second attempt.
    if (alive.expired()) co_return std::nullopt;
    if (!failure) {
      // A read that completes ends the loop even when it found nothing; only a thrown failure
      // earns the second attempt.
      if (value && value->isEmpty()) co_return std::nullopt;
      co_return value;
    }
    ServiceLog::warn(QStringLiteral("auth token read failed (attempt %1): ").arg(attempt), errorText(failure));
  }
  co_return std::nullopt;
}

QString AuthInterceptor::appVersion() {
  if (version_) return *version_;
  std::optional<QString> read;
  try {
    read = versionReader_ ? versionReader_() : std::nullopt;
  } catch (...) {
    read.reset();
  }
  // Kept for the life of this object, the fallback included: a reader that throws once is not
  // asked again.
  version_ = (read && !read->isEmpty()) ? *read : QStringLiteral("0.0.0");
  return *version_;
}

QCoro::Task<HttpRequest> AuthInterceptor::onRequest(HttpRequest request) {
  if (!request.headers.has("Authorization")) {
    const std::weak_ptr<const bool> alive = alive_;
    const std::optional<QString> token = co_await readToken();
    // Its client is gone too and sends nothing.
    if (alive.expired()) co_return request;
    // A token that was found is attached to public paths too; requiresAuth matters only when there
    // is none.
    if (token && !token->isEmpty()) {
      request.headers.set("Authorization", *token);
    } else if (requiresAuth(request)) {
      ServiceLog::warn(QStringLiteral("auth token unavailable, rejecting ") + request.path);
      ApiException::Fields f;
      f.message = TextLookup::text(QStringLiteral("error.token_unavailable"));
      f.errorCode = QStringLiteral("APP_LOCAL_TOKEN_UNAVAILABLE");
      throw ApiException(std::move(f));
    }
  }
  request.headers.set("Accept-Language", AcceptLanguage::header());
  request.headers.set("X-App-Platform", QByteArray(kPlatformName));
  request.headers.set("X-App-Version", appVersion());
  co_return request;
}

QCoro::Task<ErrorOutcome> AuthInterceptor::onError(TransportError error) {
  // A 401 for "/user/info" runs the callback, one for "/api/v1/app/ping" does not.
  if (error.status() == 401 && !error.request().path.startsWith(QLatin1String("/api/v1/app/")) && onUnauthorized_)
    onUnauthorized_();
  co_return ErrorOutcome::next(std::move(error));
}

}  // namespace vosk
