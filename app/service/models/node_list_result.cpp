/*
 * Reads the node list and one flag from a reply's data object: a bad list fails the whole reading,
 * while odd metadata merely leaves the flag false.
 */
#include "app/service/models/node_list_result.h"

#include "app/service/models/api_response.h"
#include "app/service/models/format_error.h"
#include "app/service/models/json_read.h"

namespace vosk {

NodeListResult NodeListResult::fromData(const Json& data) {
  const Json* nodes = JsonRead::find(data, "nodes");
  if (!nodes || !nodes->is_array()) throw FormatError(QStringLiteral("subscribe/nodes: nodes missing"));
  NodeListResult r;
  r.nodes = ApiResponse::records<ServerNode>(*nodes, &ServerNode::fromJson, QStringLiteral("nodes"));
  const Json* meta = JsonRead::find(data, "meta");
  if (meta && meta->is_object()) {
    const Json* fallback = JsonRead::find(*meta, "stack_fallback");
    // Only a JSON true counts; 1 or "true" gives false, unlike asFlag().
    r.stackFallback = fallback && fallback->is_boolean() && fallback->get<bool>();
  }
  return r;
}

}  // namespace vosk
