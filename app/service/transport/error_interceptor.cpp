/*
 * Rewrites transport failures so that they carry an ApiException, and keeps the endpoint-health
 * count up to date. map gathers the fields from the reply body or the failure kind, then wraps
 * them in a new TransportError with the same request, kind and response, so later stages can still
 * inspect these.
 */
#include "app/service/transport/error_interceptor.h"

#include "app/service/transport/api_errors.h"
#include "app/service/discovery/endpoint_health.h"
#include "app/foundation/text_lookup.h"

namespace vosk {

TransportError ErrorInterceptor::map(const TransportError& error) {
  // An error already mapped passes unchanged, so mapping twice does not nest exceptions.
  if (error.apiCause()) return error;

  ApiException::Fields f;
  f.message = error.message().value_or(TextLookup::text(QStringLiteral("error.network")));
  const Json& body = error.body();
  if (body.is_object()) {
    if (auto message = JsonText::string(body, "message"); message && !message->isEmpty()) f.message = *message;
    if (auto it = body.find("errors"); it != body.end() && it->is_object()) f.errors = *it;
    // Read after "message" so that the text of a known code wins; an unknown code is stored but
    // leaves the message alone.
    if (auto code = JsonText::string(body, "error_code"); code && !code->isEmpty()) {
      f.errorCode = *code;
      if (auto key = ApiErrors::messageKeyFor(*code)) f.message = TextLookup::text(*key);
    }
    if (auto it = body.find("data"); it != body.end() && it->is_object()) f.data = *it;
  } else {
    // Reached for arrays and null as well as for replies that are not JSON. A badStatus error
    // keeps its own message here.
    switch (error.kind()) {
      case TransportErrorKind::connectTimeout:
      case TransportErrorKind::sendTimeout:
      case TransportErrorKind::receiveTimeout: f.message = TextLookup::text(QStringLiteral("error.timeout")); break;
      case TransportErrorKind::cancelled: f.message = TextLookup::text(QStringLiteral("error.cancelled")); break;
      case TransportErrorKind::connection: f.message = TextLookup::text(QStringLiteral("error.connection")); break;
      default: break;
    }
  }
  if (error.kind() == TransportErrorKind::other && error.cause())
    f.details = *error.causeTypeName() + QStringLiteral(": ") + clipErrorText(*error.causeText());
  f.statusCode = error.status();
  f.cause = std::make_exception_ptr(error);
  f.isNetwork = EndpointHealth::isNetworkFailure(error);

  // Copied first, because the next line moves f away.
  const QString message = f.message;
  const std::exception_ptr api = std::make_exception_ptr(ApiException(std::move(f)));
  return TransportError(error.request(), error.kind(), message, api, error.response());
}

QCoro::Task<ErrorOutcome> ErrorInterceptor::onError(TransportError error) { co_return ErrorOutcome::next(map(error)); }

QCoro::Task<HttpResponse> EndpointHealthInterceptor::onResponse(HttpResponse response) {
  EndpointHealth::instance().resetCount();
  co_return response;
}

QCoro::Task<ErrorOutcome> EndpointHealthInterceptor::onError(TransportError error) {
  // Recorded before the move below empties the error.
  EndpointHealth::instance().recordFailure(error);
  co_return ErrorOutcome::next(std::move(error));
}

}  // namespace vosk
