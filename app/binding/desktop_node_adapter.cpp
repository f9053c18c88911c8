/*
 * Forwards the tray's reads and its node choice to the server list controller, and passes the
 * controller's change signals back to a callback. Once the controller is destroyed, or if it was
 * null from the start, reads come back empty and select and watch do nothing.
 */
#include "app/binding/desktop_node_adapter.h"

#include "app/nodes/server_list_controller.h"

namespace vosk {

DesktopNodeAdapter::DesktopNodeAdapter(ServerListController* servers) : servers_(servers) {}

QList<ServerNode> DesktopNodeAdapter::nodes() const { return servers_ ? servers_->nodes() : QList<ServerNode>(); }

std::optional<ServerNode> DesktopNodeAdapter::selectedNode() const {
  return servers_ ? servers_->selectedNode() : std::nullopt;
}

QHash<qint64, int> DesktopNodeAdapter::latencies() const { return servers_ ? servers_->latencies() : QHash<qint64, int>(); }

QList<DesktopNodeSource::Group> DesktopNodeAdapter::nodesByCountry() const {
  QList<Group> groups;
  if (!servers_) return groups;
  for (const auto& group : servers_->nodesByCountry(false)) groups.append(Group{group.code, group.nodes});
  return groups;
}

void DesktopNodeAdapter::select(const ServerNode& node) {
  if (servers_) servers_->select(node);
}

void DesktopNodeAdapter::watch(QObject* context, std::function<void()> changed) {
  if (!servers_) return;
  // One callback serves all three signals, so it can't tell which part changed. The connections
  // end when either context or the controller is destroyed.
  QObject::connect(servers_, &ServerListController::nodesChanged, context, changed);
  QObject::connect(servers_, &ServerListController::selectedChanged, context, changed);
  QObject::connect(servers_, &ServerListController::latencyChanged, context, changed);
}

}  // namespace vosk
