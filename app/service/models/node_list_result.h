#pragma once
#include "app/service/models/server_node.h"

#include <QList>

namespace vosk {

// The parsed reply of `subscribe/nodes`.
struct NodeListResult {
  QList<ServerNode> nodes;
  bool stackFallback = false;  // the provider answered for another IP stack than asked

  // From the reply's `data` object; FormatError "subscribe/nodes: nodes missing" when
  // `data.nodes` is no array, JsonTypeError (naming the index) for a bad node.
  static NodeListResult fromData(const Json& data);
};

}  // namespace vosk
