#pragma once
#include "app/service/transport/interceptor.h"

namespace vosk {

// Turns every failure that is not yet an ApiException into one: the service's message, field
// errors, data and error code (translated through the code table), or a kind-specific text
// when no JSON reply arrived.
class ErrorInterceptor final : public Interceptor {
 public:
  QCoro::Task<ErrorOutcome> onError(TransportError error) override;
  // The mapping itself, for the lean clients and tests.
  static TransportError map(const TransportError& error);
};

// Feeds the endpoint-health counter: a reply resets it, a failure is counted.
class EndpointHealthInterceptor final : public Interceptor {
 public:
  QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;
  QCoro::Task<ErrorOutcome> onError(TransportError error) override;
};

}  // namespace vosk
