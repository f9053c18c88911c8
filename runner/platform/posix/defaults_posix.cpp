// Stand-ins for the per-user registry and the system proxy settings: files under the roaming
// folder, resolved at each use so a moved roaming folder (tests) takes effect at once.
#include "runner/platform/paths.h"
#include "runner/platform/proxy_settings_backend.h"
#include "runner/platform/user_registry.h"

namespace vosk::platform {

namespace {
class RoamingFolderRegistry : public UserRegistry {
 public:
  bool CreateKey(std::string_view key) override { return Store().CreateKey(key); }
  bool WriteString(std::string_view key, std::string_view name, std::u16string_view data) override {
    return Store().WriteString(key, name, data);
  }
  bool WriteDword(std::string_view key, std::string_view name, std::uint32_t data) override {
    return Store().WriteDword(key, name, data);
  }
  std::optional<std::u16string> ReadString(std::string_view key, std::string_view name) override {
    return Store().ReadString(key, name);
  }
  std::optional<std::uint32_t> ReadDword(std::string_view key, std::string_view name) override {
    return Store().ReadDword(key, name);
  }
  bool DeleteTree(std::string_view key) override { return Store().DeleteTree(key); }

 private:
  static FolderUserRegistry Store() {
    auto roaming = Paths::RoamingAppData();
    return FolderUserRegistry(roaming.empty() ? roaming : roaming / "Vosk" / "user_registry");
  }
};
}  // namespace

UserRegistry& UserRegistry::Default() {
  static RoamingFolderRegistry registry;
  return registry;
}

ProxySettingsBackend& ProxySettingsBackend::Default() {
  static FileProxySettingsBackend backend([] {
    auto roaming = Paths::RoamingAppData();
    return roaming.empty() ? roaming : roaming / "Vosk" / "system_proxy_settings";
  });
  return backend;
}

}  // namespace vosk::platform
