#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace vosk {

class ApiClient;

// The service's rule-set manifest and downloads.
class RuleSetApi {
 public:
  static constexpr const char* kManifestPath = "/api/v1/app/rule-set/manifest";
  static constexpr const char* kDownloadPath = "/api/v1/app/rule-set/download";
  explicit RuleSetApi(ApiClient* client);
  virtual ~RuleSetApi() = default;
  // The reply's data when it is a list, else an empty list.
  virtual QCoro::Task<nlohmann::json> manifest();
  // The decoded bytes of data.content; StateError when the reply does not carry them.
  virtual QCoro::Task<QByteArray> download(QString tag);

 private:
  QPointer<ApiClient> client_;
};

}  // namespace vosk
