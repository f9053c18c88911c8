#pragma once
// The server list as the connection sees it: the controller's list and selection, its select,
// refresh and merge of optimized copies.
#include <QPointer>

#include "app/vpn/vpn_node_source.h"

namespace vosk {

class ServerListController;

class ServerListNodeSource : public VpnNodeSource {
  Q_OBJECT
 public:
  explicit ServerListNodeSource(ServerListController* servers, QObject* parent = nullptr);

  std::optional<ServerNode> selectedNode() const override;
  QList<ServerNode> nodes() const override;
  void select(const ServerNode& node) override;
  QCoro::Task<void> refresh() override;
  void reinjectOptimized() override;

 private:
  QPointer<ServerListController> servers_;
};

}  // namespace vosk
