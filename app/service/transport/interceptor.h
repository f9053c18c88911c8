#pragma once
#include "app/service/transport/http_request.h"
#include "app/service/transport/transport_error.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace vosk {

// What an error step hands on: the (possibly replaced) error, or a reply that settles the call.
class ErrorOutcome {
 public:
  static ErrorOutcome next(TransportError error) { return ErrorOutcome(std::move(error)); }
  static ErrorOutcome resolve(HttpResponse response) { return ErrorOutcome(std::move(response)); }
  bool resolved() const { return response_.has_value(); }
  HttpResponse& response() { return *response_; }
  TransportError& error() { return *error_; }

 private:
  explicit ErrorOutcome(TransportError e) : error_(std::move(e)) {}
  explicit ErrorOutcome(HttpResponse r) : response_(std::move(r)) {}
  std::optional<TransportError> error_;
  std::optional<HttpResponse> response_;
};

// One stage of the main client's chain. A request or response step passes its value on or
// rejects by throwing (a TransportError, or any error, which the chain wraps in one of kind
// `other`); every rejection then runs the error steps of all stages from the first.
class Interceptor {
 public:
  virtual ~Interceptor() = default;
  virtual QCoro::Task<HttpRequest> onRequest(HttpRequest request) { co_return request; }
  virtual QCoro::Task<HttpResponse> onResponse(HttpResponse response) { co_return response; }
  virtual QCoro::Task<ErrorOutcome> onError(TransportError error) { co_return ErrorOutcome::next(std::move(error)); }
};

// A stage that hands everything on unchanged (the slot kept in the chain for a reporting hook).
class PassThroughInterceptor final : public Interceptor {};

}  // namespace vosk
