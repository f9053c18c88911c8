#pragma once
#include "app/service/transport/http_client.h"

#include <QObject>

namespace vosk {

// A client without interceptors for the transport's own calls (handshake, device calls): JSON
// in and out, 10 s for each phase, the base URL fixed per request when it is built.
class LeanApiClient : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kTimeoutMs = 10'000;

  explicit LeanApiClient(QString baseUrl, QObject* parent = nullptr);

  // POSTs body to path with the client's default headers plus headers. Throws TransportError.
  QCoro::Task<HttpResponse> post(const QString& path, HttpBody body, HttpHeaders headers = {});

  // The three phase limits of every later request (10 s each by default).
  void setTimeouts(HttpTimeouts timeouts) { timeouts_ = timeouts; }

  QString baseUrl() const { return baseUrl_; }
  void setBaseUrl(const QString& url) { baseUrl_ = url; }
  HttpClient& http() { return *http_; }

 private:
  QString baseUrl_;
  HttpClient* http_;
  HttpTimeouts timeouts_{kTimeoutMs, kTimeoutMs, kTimeoutMs};
};

}  // namespace vosk
