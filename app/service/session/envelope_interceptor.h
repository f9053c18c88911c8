#pragma once
#include "app/service/transport/interceptor.h"

#include <QPointer>
#include <memory>
#include <optional>

namespace vosk {

class ApiClient;
class DeviceService;
class SessionService;

// The envelope stage of the main client: seals request bodies under the session and signs them
// as this device, opens sealed replies (and error replies), and repairs a transport rejection
// once before sending the request again.
class EnvelopeInterceptor final : public Interceptor {
 public:
  static constexpr const char* kApiPrefix = "/api/v1/app/";
  static constexpr const char* kHandshakePath = "/api/v1/app/handshake/init";

  EnvelopeInterceptor(SessionService* sessions, DeviceService* devices);
  void setClient(ApiClient* client) { client_ = client; }

  QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
  QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;
  QCoro::Task<ErrorOutcome> onError(TransportError error) override;

  QCoro::Task<HttpHeaders> deviceHeaders(const QString& query, const QString& path, const QByteArray& bodyBytes);
  QCoro::Task<ErrorOutcome> retry(HttpRequest request);
  void openErrorBody(TransportError& error);
  static void handleAuthCode(const QString& code, std::optional<bool> terminal, const HttpRequest& request, bool force);

  static bool isSealedPath(const QString& path);
  static bool isUnsignedPath(const QString& path);

 private:
  SessionService* sessions_;
  DeviceService* devices_;
  QPointer<ApiClient> client_;
  // The stage goes with its client, which may end while a recovery step waits.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace vosk
