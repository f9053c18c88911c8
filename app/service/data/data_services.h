#pragma once
#include <memory>

namespace vosk {

class ApiClient;
class AppConfigBundleService;
class ConfigApi;
class LocalStorage;
class NodeApi;
class NodeRepository;
class SealKeyStore;
class ServiceRegistry;
class SiteConfigService;
class UserApi;
class UserRepository;
class UserService;

// The account, configuration and node data services over the main client, assembled in
// dependency order. The initial binding registers the same objects; tests and tools build it
// whole. Each registers under its own type (the user service also under its sign-out slot).
class DataServices {
 public:
  DataServices(ApiClient& api, LocalStorage* storage);
  ~DataServices();

  UserRepository& userRepository() { return *userRepository_; }
  UserService& users() { return *userService_; }
  AppConfigBundleService& bundle() { return *bundle_; }
  SiteConfigService& site() { return *site_; }
  NodeRepository& nodes() { return *nodeRepository_; }
  SealKeyStore& sealKeys() { return *sealKeys_; }

  void registerIn(ServiceRegistry& registry);
  void unregisterFrom(ServiceRegistry& registry);

 private:
  std::unique_ptr<UserApi> userApi_;
  std::unique_ptr<UserRepository> userRepository_;
  std::unique_ptr<UserService> userService_;
  std::unique_ptr<ConfigApi> configApi_;
  std::unique_ptr<AppConfigBundleService> bundle_;
  std::unique_ptr<SiteConfigService> site_;
  std::unique_ptr<NodeApi> nodeApi_;
  std::unique_ptr<NodeRepository> nodeRepository_;
  std::unique_ptr<SealKeyStore> sealKeys_;
};

}  // namespace vosk
