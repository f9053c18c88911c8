#pragma once
#include "app/service/transport/json_text.h"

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
  // POST cdn/ip-ranges: the reply's `data.providers` list; StateError "Invalid CDN ip-ranges
  // response: <body>" when the reply has no such list.
  virtual QCoro::Task<Json> fetchIpRanges();

 private:
  ApiClient* client_;
};

}  // namespace vosk
