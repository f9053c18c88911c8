/*
 * Builds the data services over one API client and puts them into the registry or takes them out.
 * Each layer gets a raw pointer to the one below it, from API to repository to service. The
 * objects stay owned here, so unregisterFrom has to run before this object is destroyed.
 */
#include "app/service/data/data_services.h"

#include "app/foundation/service_registry.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/config_api.h"
#include "app/service/data/node_api.h"
#include "app/service/data/node_repository.h"
#include "app/service/data/seal_key_store.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/user_api.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"

namespace vosk {

// Members are initialised in the order the header declares them, whatever this list says, so a
// member must be declared after those whose pointers it takes.
DataServices::DataServices(ApiClient& api, LocalStorage* storage)
    : userApi_(std::make_unique<UserApi>(&api)),
      userRepository_(std::make_unique<UserRepository>(userApi_.get())),
      userService_(std::make_unique<UserService>(userRepository_.get())),
      configApi_(std::make_unique<ConfigApi>(&api)),
      bundle_(std::make_unique<AppConfigBundleService>(configApi_.get(), storage)),
      site_(std::make_unique<SiteConfigService>(configApi_.get(), storage)),
      nodeApi_(std::make_unique<NodeApi>(&api)),
      nodeRepository_(std::make_unique<NodeRepository>(nodeApi_.get())),
      sealKeys_(std::make_unique<SealKeyStore>()) {}

// Defined here because deleting through the unique_ptr members needs the complete types, which the
// header only forward-declares.
DataServices::~DataServices() = default;

namespace {
template <typename T>
void dropIfOurs(ServiceRegistry& registry, T* ours) {
  // The entry may have been replaced by another owner's object; removing by type alone would drop
  // that one.
  if (registry.find<T>() == ours) registry.remove<T>();
}
}  // namespace

void DataServices::registerIn(ServiceRegistry& registry) {
  registry.putExternal<UserRepository>(userRepository_.get());
  userService_->registerIn(registry);
  registry.putExternal<AppConfigBundleService>(bundle_.get());
  registry.putExternal<SiteConfigService>(site_.get());
  registry.putExternal<NodeRepository>(nodeRepository_.get());
  registry.putExternal<SealKeyStore>(sealKeys_.get());
  registry.putExternal<UserApi>(userApi_.get());
}

void DataServices::unregisterFrom(ServiceRegistry& registry) {
  dropIfOurs(registry, userApi_.get());
  dropIfOurs(registry, sealKeys_.get());
  dropIfOurs(registry, nodeRepository_.get());
  dropIfOurs(registry, site_.get());
  dropIfOurs(registry, bundle_.get());
  userService_->unregisterFrom(registry);
  dropIfOurs(registry, userRepository_.get());
}

}  // namespace vosk
