/*
 * Builds a JSON POST from the stored base URL and time limits and awaits it on an HttpClient that
 * is this object's child.
 */
#include "app/service/transport/lean_api_client.h"

namespace vosk {

LeanApiClient::LeanApiClient(QString baseUrl, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), http_(new HttpClient(this)) {}

QCoro::Task<HttpResponse> LeanApiClient::post(const QString& path, HttpBody body, HttpHeaders headers) {
  HttpRequest request;
  request.method = "POST";
  // Copied into the request, so a later setBaseUrl does not alter a call already built.
  request.baseUrl = baseUrl_;
  request.setPathAndQuery(path);
  request.headers.set("Accept", QByteArray("application/json"));
  request.headers.merge(headers);
  request.body = std::move(body);
  request.contentType = QStringLiteral("application/json");
  request.timeouts = timeouts_;
  co_return co_await http_->send(std::move(request));
}

}  // namespace vosk
