#pragma once
// The server list controller against the local provider: the real node request with the
// core's seal key id from a scripted VPN channel, a fresh local store, a network-stack prober
// whose result the test sets, and an optimizer store the test fills.
#include "app/foundation/local_storage.h"
#include "app/nodes/cdn_api.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/server_list_controller.h"
#include "app/service/data/node_api.h"
#include "app/service/data/node_repository.h"
#include "app/service/data/seal_key_channel.h"
#include "app/service/data/seal_key_store.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/service/tests/service_fixture.h"
#include "sim/common/sealed_payload.h"
#include "test_support/temp_app_dirs.h"

namespace vosk::test {

// The VPN channel's getSealKeyId.
class ScriptedSealKeyChannel : public SealKeyChannel {
 public:
  int calls = 0;
  QString reply = QString::fromLatin1(sim::kDefaultSealKeyId);
  bool fail = false;
  QCoro::Task<QString> getSealKeyId() override {
    ++calls;
    if (fail) throw std::runtime_error("LibvoskNotLoaded");
    co_return QString(reply);
  }
};

class ServerListFixture : public ServiceFixture {
 protected:
  static constexpr const char* kNodes = "/api/v1/app/subscribe/nodes";

  void SetUp() override {
    ServiceFixture::SetUp();
    signIn();
    storage = runTask(LocalStorage::open(dirs.support()));
    nodeApi = std::make_unique<NodeApi>(&stack->api());
    repository = std::make_unique<NodeRepository>(nodeApi.get());
    sealKeys = std::make_unique<SealKeyStore>(&channel);
    prober = std::make_unique<NetworkStackProber>();
    cdnApi = std::make_unique<CdnApi>(&stack->api());
    cdn = std::make_unique<CdnOptimizer>(cdnApi.get(), storage.get(), &clock);
    ServiceRegistry::instance().putExternal<CdnOptimizer>(cdn.get());
    controller = makeController();
  }
  void TearDown() override {
    ServiceRegistry::instance().remove<CdnOptimizer>();
    controller.reset();
    cdn.reset();
    runTask(storage->flushed());
    ServiceFixture::TearDown();
  }

  std::unique_ptr<ServerListController> makeController() {
    ServerListController::Dependencies deps;
    deps.repository = repository.get();
    deps.storage = storage.get();
    deps.sealKeys = sealKeys.get();
    deps.prober = prober.get();
    deps.deviceCountry = [this] { return deviceCountry; };
    deps.clock = &clock;
    auto c = std::make_unique<ServerListController>(std::move(deps));
    c->start();
    return c;
  }

  // The provider's stored node list (the test may edit it before a fetch).
  nlohmann::json& providerNodes() { return server.store("nodes")["nodes"]; }
  std::optional<qint64> selectedId() const {
    return controller->selectedNode() ? std::optional<qint64>(controller->selectedNode()->id) : std::nullopt;
  }
  QList<qint64> ids() const {
    QList<qint64> out;
    for (const ServerNode& n : controller->nodes()) out.append(n.id);
    return out;
  }

  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  ScriptedSealKeyChannel channel;
  std::unique_ptr<NodeApi> nodeApi;
  std::unique_ptr<NodeRepository> repository;
  std::unique_ptr<SealKeyStore> sealKeys;
  std::unique_ptr<NetworkStackProber> prober;
  std::unique_ptr<CdnApi> cdnApi;
  std::unique_ptr<CdnOptimizer> cdn;
  std::unique_ptr<ServerListController> controller;
  std::optional<QString> deviceCountry;
};

}  // namespace vosk::test
