#pragma once
// The node list as the connection sees it until the server list controller serves it: the
// provider's list for this machine's stack and region, the node remembered under
// "selected_server_id", selection stored there.
#include <QPointer>
#include <functional>
#include <memory>

#include "app/vpn/vpn_node_source.h"

namespace vosk {

class LocalStorage;
class NodeRepository;
class SealKeyStore;
template <typename T>
class SharedTask;

class FetchedNodeSource : public VpnNodeSource {
  Q_OBJECT
 public:
  static constexpr const char* kSelectedKey = "selected_server_id";

  struct Dependencies {
    NodeRepository* repository = nullptr;
    SealKeyStore* sealKeys = nullptr;
    LocalStorage* storage = nullptr;
    std::function<QString()> clientStack;                 // "v4", "v6" or "dual"
    std::function<std::optional<QString>()> country;      // the region's country code
  };

  explicit FetchedNodeSource(Dependencies dependencies, QObject* parent = nullptr);
  ~FetchedNodeSource() override;

  std::optional<ServerNode> selectedNode() const override;
  QList<ServerNode> nodes() const override { return nodes_; }
  void select(const ServerNode& node) override;
  QCoro::Task<void> refresh() override;
  // The sign-out: the list and the selection are the account's.
  void reset();

 private:
  QCoro::Task<bool> fetch();

  Dependencies deps_;
  QList<ServerNode> nodes_;
  std::optional<qint64> selectedId_;
  quint64 generation_ = 0;
  std::shared_ptr<SharedTask<bool>> pending_;
};

}  // namespace vosk
