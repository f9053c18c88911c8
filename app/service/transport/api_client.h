#pragma once
#include "app/service/transport/http_client.h"
#include "app/service/transport/interceptor.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace vosk {

class SecureStorage;

// The main client: every data-service request (POST with a JSON body under /api/v1/app/) goes
// through the interceptor chain: authorization, envelope, pass-through, error mapping, endpoint
// health, in that order.
class ApiClient : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kTimeoutMs = 20'000;

  explicit ApiClient(QString baseUrl, QObject* parent = nullptr);
  ~ApiClient() override;

  // The interceptors, in chain order; the client owns them.
  void addInterceptor(std::unique_ptr<Interceptor> interceptor);
  template <typename T>
  T* interceptor() const {
    for (const auto& i : interceptors_)
      if (auto* t = dynamic_cast<T*>(i.get())) return t;
    return nullptr;
  }

  // POSTs a JSON body to path (which may carry "?query"). Throws TransportError.
  QCoro::Task<HttpResponse> post(const QString& path, HttpBody body = Json::object(), HttpHeaders headers = {},
                                 RequestExtras extras = {});
  // Builds the request that post() would send, without sending it.
  HttpRequest buildRequest(const QString& path, HttpBody body, HttpHeaders headers, RequestExtras extras) const;
  // Runs an already built request through the whole chain (the envelope's retry uses it).
  QCoro::Task<HttpResponse> fetch(HttpRequest request);

  QString baseUrl() const { return baseUrl_; }
  void setBaseUrl(const QString& url) { baseUrl_ = url; }
  HttpClient& http() { return *http_; }

 private:
  QString baseUrl_;
  HttpClient* http_;
  std::vector<std::unique_ptr<Interceptor>> interceptors_;
};

}  // namespace vosk
