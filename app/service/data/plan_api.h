#pragma once
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace vosk {

class ApiClient;

// The plan catalogue request; the store reads the plans from the reply body.
class PlanApi {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/plan/fetch";

  explicit PlanApi(ApiClient* api);
  // The reply body; the empty object when the reply has none.
  QCoro::Task<Json> fetch(QString channel);

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk
