#pragma once
#include "app/service/json_text.h"

#include <QCoro/QCoroTask>

namespace vosk {

class ApiClient;

// The optimizer's requests to the service.
class CdnApi {
 public:
  explicit CdnApi(ApiClient* client) : client_(client) {}
  virtual ~CdnApi() = default;

  // POST cdn/report with the body; completes when the reply arrives, whose content is not read.
  virtual QCoro::Task<void> report(Json body);

 private:
  ApiClient* client_;
};

}  // namespace vosk
