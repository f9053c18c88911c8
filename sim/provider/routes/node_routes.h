#pragma once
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
};

}  // namespace vosk::sim
