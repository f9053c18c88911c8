/*
 * Puts the server list controller behind the interface the tray reads, with every call answered
 * from the controller's current state.
 */
#pragma once
// The server list as the tray reads it.
#include <QPointer>

#include "app/shell/desktop/desktop_node_source.h"

namespace vosk {

class ServerListController;

class DesktopNodeAdapter final : public DesktopNodeSource {
 public:
  explicit DesktopNodeAdapter(ServerListController* servers);

  QList<ServerNode> nodes() const override;
  std::optional<ServerNode> selectedNode() const override;
  QHash<qint64, int> latencies() const override;
  QList<Group> nodesByCountry() const override;
  void select(const ServerNode& node) override;
  void watch(QObject* context, std::function<void()> changed) override;

 private:
  // Not owned. It turns null when the controller is destroyed, so the methods check it before use.
  QPointer<ServerListController> servers_;
};

}  // namespace vosk
