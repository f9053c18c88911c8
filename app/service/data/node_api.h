#pragma once
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace vosk {

class ApiClient;

// The node-list request. The body names the core's seal key and, when known, the device's
// country and IP stack; keys without a value are left out, never sent as null.
class NodeApi {
 public:
  static constexpr const char* kNodesPath = "/api/v1/app/subscribe/nodes";

  explicit NodeApi(ApiClient* client) : client_(client) {}

  static Json body(const QString& clientStack, const QString& keyId, const std::optional<QString>& country);
  // The reply's `data` object, or StateError "Invalid response: ...".
  QCoro::Task<Json> fetchNodes(QString clientStack, QString keyId, std::optional<QString> country);

 private:
  ApiClient* client_;
};

}  // namespace vosk
