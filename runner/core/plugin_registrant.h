#pragma once
// The plugin libraries the host registers with the engine before its own VPN plugin, in a fixed
// order. A library that throws or faults while registering must not keep the window from
// coming up: the registrant runs them all inside one guard and logs what it caught.
#include <functional>
#include <string>
#include <vector>

namespace vosk {

class PluginRegistrar;

struct PluginRegistration {
  std::string registrar_name;
  // Null: the registrar is fetched and nothing is registered with it.
  void (*register_with)(PluginRegistrar* registrar) = nullptr;
};

class PluginRegistrant {
 public:
  // Hands out the registrar of a name (the engine keeps one per plugin).
  using RegistrarFor = std::function<PluginRegistrar*(const std::string& name)>;

  // This build's table. The application library brings deep links, connectivity, the secure
  // store, permissions, screens, sharing, URLs and the window manager itself, so no outside
  // plugin library is registered here.
  static const std::vector<PluginRegistration>& BuildTable();

  // Runs the registrations in order inside a guard that catches every exception and fault. The
  // first one caught skips the rest, logs "OnCreate: a plugin registration threw — continued"
  // and gives false; creation goes on either way.
  static bool RegisterAll(const std::vector<PluginRegistration>& table, const RegistrarFor& registrar_for);
};

}  // namespace vosk
