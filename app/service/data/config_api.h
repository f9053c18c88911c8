#pragma once
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>

namespace vosk {

class ApiClient;

// The remote configuration requests: POSTs without a body through the main client. Each gives
// the reply's `data` object or fails with a StateError naming the reply body.
class ConfigApi {
 public:
  static constexpr const char* kBundlePath = "/api/v1/app/config/bundle";
  static constexpr const char* kBundleFullPath = "/api/v1/app/config/bundleFull";
  static constexpr const char* kSitePath = "/api/v1/app/config/site";

  explicit ConfigApi(ApiClient* client) : client_(client) {}

  QCoro::Task<Json> bundle();
  QCoro::Task<Json> bundleFull();
  QCoro::Task<Json> site();

 private:
  QCoro::Task<Json> dataOf(const char* path, QString failure);
  ApiClient* client_;
};

}  // namespace vosk
