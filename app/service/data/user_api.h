#pragma once
#include "app/service/json_text.h"

#include <QCoro/QCoroTask>

namespace vosk {

class ApiClient;

// The account requests: POSTs without a body through the main client.
class UserApi {
 public:
  static constexpr const char* kInfoPath = "/api/v1/app/user/info";
  static constexpr const char* kSubscribePath = "/api/v1/app/user/subscribe";
  static constexpr const char* kStatPath = "/api/v1/app/user/stat";
  static constexpr const char* kNewPeriodPath = "/api/v1/app/user/newPeriod";

  explicit UserApi(ApiClient* client) : client_(client) {}

  // The `data` object, or StateError "Invalid response: ...".
  QCoro::Task<Json> info();
  QCoro::Task<Json> subscription();
  // The `data` array; the empty array when `data` is no array or there is no body.
  QCoro::Task<Json> stats();
  // Starts the next quota period early. Done when the service accepts it (whatever `data`
  // says); a refusal arrives as ApiException.
  QCoro::Task<void> newPeriod();

 private:
  ApiClient* client_;
};

}  // namespace vosk
