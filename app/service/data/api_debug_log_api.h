#pragma once
#include "app/foundation/diagnostics_service.h"

namespace vosk {

class ApiClient;

// Log pieces go out through the main client: authorised, signed and sealed like every request.
class ApiDebugLogApi : public DebugLogApi {
 public:
  explicit ApiDebugLogApi(ApiClient* client) : client_(client) {}
  QCoro::Task<nlohmann::json> post(const QString& path, nlohmann::ordered_json body) override;

 private:
  ApiClient* client_;
};

}  // namespace vosk
