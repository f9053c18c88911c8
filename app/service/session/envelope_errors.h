#pragma once
#include "app/service/transport/transport_error.h"

namespace vosk {

class EnvelopeErrors {
 public:
  // The plain error body names the code "APP_ENC_UNKNOWN_SID" (the session id is not known);
  // used by the hand-built device calls, which do not open error bodies.
  static bool isUnknownSession(const TransportError& error) {
    const auto code = JsonText::string(error.body(), "error_code");
    return code && *code == QLatin1String("APP_ENC_UNKNOWN_SID");
  }
};

}  // namespace vosk
