/*
 * Builds JSON POST requests and drives them through the interceptors around a single HTTP send.
 * fetch runs the request steps, the send and the response steps; a failure in any of these goes to
 * the error steps, which may turn it into a response or pass on another error. Each phase walks
 * the interceptors in the order they were added. The client may be destroyed during any co_await,
 * so self is checked before members are used again.
 */
#include "app/service/transport/api_client.h"

#include <QPointer>

#include "app/service/transport/api_exception.h"

namespace vosk {
namespace {
// A TransportError keeps its own kind and request. Anything else is wrapped as kind other, with
// the original exception kept as the cause.
TransportError asTransportError(std::exception_ptr error, const HttpRequest& request) {
  try {
    std::rethrow_exception(error);
  } catch (const TransportError& e) {
    return e;
  } catch (...) {
    return TransportError(request, TransportErrorKind::other, errorText(error), error);
  }
}
}  // namespace

ApiClient::ApiClient(QString baseUrl, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), http_(new HttpClient(this)) {}

ApiClient::~ApiClient() = default;

// The chain has to be complete before requests start: growing the vector while a fetch is
// suspended inside one of its loops would invalidate the iterator.
void ApiClient::addInterceptor(std::unique_ptr<Interceptor> interceptor) { interceptors_.push_back(std::move(interceptor)); }

HttpRequest ApiClient::buildRequest(const QString& path, HttpBody body, HttpHeaders headers, RequestExtras extras) const {
  HttpRequest request;
  request.method = "POST";
  // The base URL is copied now, so a later setBaseUrl does not affect a request already built.
  request.baseUrl = baseUrl_;
  request.setPathAndQuery(path);
  request.headers.set("Accept", QByteArray("application/json"));
  request.headers.set("Content-Type", QByteArray("application/json"));
  request.headers.merge(headers);
  request.body = std::move(body);
  request.contentType = QStringLiteral("application/json");
  request.extras = std::move(extras);
  request.timeouts = HttpTimeouts{kTimeoutMs, kTimeoutMs, kTimeoutMs};
  return request;
}

QCoro::Task<HttpResponse> ApiClient::post(const QString& path, HttpBody body, HttpHeaders headers, RequestExtras extras) {
  co_return co_await fetch(buildRequest(path, std::move(body), std::move(headers), std::move(extras)));
}

QCoro::Task<HttpResponse> ApiClient::fetch(HttpRequest request) {
  // A client that goes away while a request is on the wire (the application closing) ends the
  // request as cancelled: its interceptors went with it.
  QPointer<ApiClient> self(this);
  const auto closed = [&request] {
    return TransportError(request.withoutBody(), TransportErrorKind::cancelled, QStringLiteral("client closed"));
  };
  std::optional<TransportError> failure;
  std::exception_ptr thrown;
  // The request as the failing step received it (without its body), for a step that rejects
  // with something other than a TransportError.
  HttpRequest stage = request.withoutBody();
  try {
    for (auto& i : interceptors_) {
      // Saved before each step because the request is moved into it; if the step throws, request
      // no longer holds the contents.
      stage = request.withoutBody();
      request = co_await i->onRequest(std::move(request));
      if (!self) break;
    }
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the exception is stored and the error
    // steps run after the block.
    thrown = std::current_exception();
  }
  if (!self) throw closed();
  if (thrown) failure.emplace(asTransportError(thrown, stage));

  if (!failure) {
    try {
      HttpResponse response = co_await http_->send(request);
      // Lands in the catch below, where the same check throws it again and skips the error steps.
      if (!self) throw closed();
      for (auto& i : interceptors_) {
        response = co_await i->onResponse(std::move(response));
        // The reply has already arrived, so it is returned as it stands and the remaining response
        // steps are skipped.
        if (!self) co_return response;
      }
      co_return response;
    } catch (...) {
      thrown = std::current_exception();
    }
    if (!self) throw closed();
    failure.emplace(asTransportError(thrown, request));
  }

  // Failures of a response step come here too, so an interceptor whose onResponse succeeded may
  // still see an error for the same request.
  for (auto& i : interceptors_) {
    std::optional<ErrorOutcome> outcome;
    bool replaced = false;
    try {
      outcome.emplace(co_await i->onError(*failure));
    } catch (...) {
      // An error step that throws replaces the error; the remaining steps still see one.
      thrown = std::current_exception();
      replaced = true;
    }
    if (!self) throw closed();
    if (replaced) {
      failure.emplace(asTransportError(thrown, request));
      continue;
    }
    // The first step that resolves the failure ends the chain: later error steps do not run, and
    // neither do the response steps for this response.
    if (outcome->resolved()) co_return std::move(outcome->response());
    failure.emplace(std::move(outcome->error()));
  }
  throw *failure;
}

}  // namespace vosk
