#pragma once
#include <functional>
#include <nlohmann/json.hpp>

namespace vosk::sim {

class ProviderServer;

// subscribe/nodes: the demo node list (a few dozen loopback nodes in several countries), each
// node's connection details sealed under the `core_key_id` the client names, in the format the
// stand-in core opens. `client_stack` "v6" gets the IPv6-capable nodes, or every node with
// `meta.stack_fallback` when there are none.
class NodeRoutes {
 public:
  static void install(ProviderServer& server);
  static void seed(ProviderServer& server);
  // Edits the stored list and moves the list's version on, as the service does when its nodes
  // change; the subscription's `nodes_version` then tells clients to fetch again.
  static void changeNodes(ProviderServer& server, const std::function<void(nlohmann::json& nodes)>& edit);
};

}  // namespace vosk::sim
