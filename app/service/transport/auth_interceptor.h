#pragma once
#include "app/service/transport/interceptor.h"

#include <functional>
#include <memory>
#include <optional>

namespace vosk {

class SecretStore;

// The authorization stage: the stored token as the Authorization header (a header the caller
// set stays), language, platform and version headers, and the 401 callback for paths outside
// the application API.
class AuthInterceptor final : public Interceptor {
 public:
  static constexpr const char* kPlatformName = "windows";

  using VersionReader = std::function<std::optional<QString>()>;
  AuthInterceptor(SecretStore* secureStorage, std::function<void()> onUnauthorized, VersionReader versionReader = {});

  QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
  QCoro::Task<ErrorOutcome> onError(TransportError error) override;

  QCoro::Task<std::optional<QString>> readToken();
  QString appVersion();
  static bool requiresAuth(const HttpRequest& request);
  static bool isPublicPath(const QString& path);

 private:
  SecretStore* storage_;
  std::function<void()> onUnauthorized_;
  VersionReader versionReader_;
  std::optional<QString> version_;
  // The stage goes with its client, which may end while a token read is on its way.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace vosk
