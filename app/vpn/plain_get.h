#pragma once
#include "app/service/transport/http_request.h"

namespace vosk {

// A GET of a full address outside the service's API (rule-set files, IP echoes): no body, no
// interceptors, the given limits.
HttpRequest plainGet(const QString& url, const HttpTimeouts& timeouts);

}  // namespace vosk
