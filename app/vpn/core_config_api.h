#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace vosk {

class ApiClient;

// The service's base configurations for the core.
class CoreConfigApi {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/core-config/fetch";
  explicit CoreConfigApi(ApiClient* client);
  virtual ~CoreConfigApi() = default;
  // The reply's data object; throws StateError "Invalid core-config response: <body>" otherwise.
  virtual QCoro::Task<nlohmann::ordered_json> fetch(QString platform, qint64 build);

 private:
  QPointer<ApiClient> client_;
};

}  // namespace vosk
