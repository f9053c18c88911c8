/*
 * Holds what is known about a failed exchange and composes the what() text once, in the
 * constructor. The cause is kept as an exception pointer and examined by rethrowing it, which is
 * how an ApiException inside it is found and added to that text. Status and body come from the
 * reply, if there is one.
 */
#include "app/service/transport/transport_error.h"

#include "app/service/transport/api_exception.h"

namespace vosk {

QString transportErrorKindName(TransportErrorKind kind) {
  switch (kind) {
    case TransportErrorKind::connectTimeout: return QStringLiteral("connectTimeout");
    case TransportErrorKind::sendTimeout: return QStringLiteral("sendTimeout");
    case TransportErrorKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case TransportErrorKind::certificate: return QStringLiteral("certificate");
    case TransportErrorKind::badStatus: return QStringLiteral("badStatus");
    case TransportErrorKind::cancelled: return QStringLiteral("cancelled");
    case TransportErrorKind::connection: return QStringLiteral("connection");
    case TransportErrorKind::other: return QStringLiteral("other");
  }
  // Reached only for a value outside the enumeration, such as one cast from an integer.
  return QStringLiteral("other");
}

TransportError::TransportError(HttpRequest request, TransportErrorKind kind, std::optional<QString> message,
                               std::exception_ptr cause, std::optional<HttpResponse> response)
    : request_(std::move(request)), kind_(kind), message_(std::move(message)), cause_(cause), response_(std::move(response)) {
  refreshWhat();
}

// what() hands out a pointer into what_, so the text must be stored beforehand. Kind badStatus,
// status 404 and message "gone" give "TransportError(badStatus 404 <uri>): gone".
void TransportError::refreshWhat() {
  QString text = QStringLiteral("TransportError(") + transportErrorKindName(kind_);
  if (response_) text += QLatin1Char(' ') + QString::number(response_->status);
  text += QStringLiteral(" ") + request_.uri() + QStringLiteral("): ") + message_.value_or(QString());
  if (const auto* api = apiCause()) text += QStringLiteral(" <- ") + api->toString();
  what_ = text.toStdString();
}

const Json& TransportError::body() const {
  // The function returns a reference, so the null value for errors without a reply has to outlive
  // the call.
  static const Json none;
  return response_ ? response_->body : none;
}

std::optional<int> TransportError::status() const {
  if (response_) return response_->status;
  return std::nullopt;
}

const ApiException* TransportError::apiCause() const {
  if (!cause_) return nullptr;
  try {
    std::rethrow_exception(cause_);
  } catch (const ApiException& e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}

std::optional<QString> TransportError::causeTypeName() const {
  if (!cause_) return std::nullopt;
  return errorTypeName(cause_);
}

std::optional<QString> TransportError::causeText() const {
  if (!cause_) return std::nullopt;
  return errorText(cause_);
}

// Without a reply the body is dropped. The what() text needs no refresh, since it holds the status
// but not the body.
void TransportError::setResponseBody(Json body) {
  if (response_) response_->body = std::move(body);
}

}  // namespace vosk
