#pragma once
#include "app/service/transport/http_request.h"

#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace vosk {

class ApiException;

// In this order; the error mapping and the endpoint-health record switch on them.
enum class TransportErrorKind { connectTimeout, sendTimeout, receiveTimeout, certificate, badStatus, cancelled, connection, other };

QString transportErrorKindName(TransportErrorKind kind);

// The failure record of the HTTP layer, passed along the interceptors' error steps.
class TransportError : public std::exception {
 public:
  TransportError(HttpRequest request, TransportErrorKind kind, std::optional<QString> message = std::nullopt,
                 std::exception_ptr cause = nullptr, std::optional<HttpResponse> response = std::nullopt);

  const HttpRequest& request() const { return request_; }
  HttpRequest& request() { return request_; }
  const std::optional<HttpResponse>& response() const { return response_; }
  TransportErrorKind kind() const { return kind_; }
  const std::optional<QString>& message() const { return message_; }
  std::exception_ptr cause() const { return cause_; }

  // The reply's decoded body when a reply arrived, else null.
  const Json& body() const;
  std::optional<int> status() const;

  // The cause as an ApiException when it is one (the pointer lives as long as this error).
  const ApiException* apiCause() const;
  // The cause's type name and text, when there is a cause.
  std::optional<QString> causeTypeName() const;
  std::optional<QString> causeText() const;

  void setResponseBody(Json body);

  const char* what() const noexcept override { return what_.c_str(); }

 private:
  void refreshWhat();
  HttpRequest request_;
  TransportErrorKind kind_;
  std::optional<QString> message_;
  std::exception_ptr cause_;
  std::optional<HttpResponse> response_;
  std::string what_;
};

}  // namespace vosk
