/*
 * Maps a failed transport call to an ApiException, carrying over the status, the network verdict
 * and the most specific message at hand.
 */
#include "app/service/device/device_errors.h"

#include "app/service/discovery/endpoint_health.h"

namespace vosk {

ApiException DeviceErrors::fromTransport(const TransportError& error) {
  ApiException::Fields f;
  const Json& body = error.body();
  if (auto message = JsonText::string(body, "message")) f.message = *message;
  else if (error.message()) f.message = *error.message();
  else f.message = QStringLiteral("device request failed");
  f.statusCode = error.status();
  // A body is attached only when a reply actually brought one.
  if (error.response() && error.response()->hasBody()) f.causeBody = body;
  f.isNetwork = EndpointHealth::isNetworkFailure(error);
  return ApiException(std::move(f));
}

}  // namespace vosk
