#pragma once
#include "app/service/models/node_list_result.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace vosk {

class NodeApi;

// The node list as records: FormatError "subscribe/nodes: nodes missing" when the reply has no
// node array, JsonTypeError (naming the node's index) for a node that cannot be read.
class NodeRepository {
 public:
  explicit NodeRepository(NodeApi* api) : api_(api) {}

  QCoro::Task<NodeListResult> fetch(QString clientStack, QString keyId, std::optional<QString> country);

 private:
  NodeApi* api_;
};

}  // namespace vosk
