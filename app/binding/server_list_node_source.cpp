/*
 * Serves the connection's node calls straight from the server list controller and re-emits its
 * selection signal as this source's own. No list or selection is kept here, so without the
 * controller the answers are empty.
 */
#include "app/binding/server_list_node_source.h"

#include "app/nodes/server_list_controller.h"

namespace vosk {

ServerListNodeSource::ServerListNodeSource(ServerListController* servers, QObject* parent)
    : VpnNodeSource(parent), servers_(servers) {
  if (servers_)
    connect(servers_, &ServerListController::selectedChanged, this, &VpnNodeSource::selectedNodeChanged);
}

std::optional<ServerNode> ServerListNodeSource::selectedNode() const {
  if (!servers_) return std::nullopt;
  return servers_->selectedNode();
}

QList<ServerNode> ServerListNodeSource::nodes() const { return servers_ ? servers_->nodes() : QList<ServerNode>{}; }

void ServerListNodeSource::select(const ServerNode& node) {
  if (servers_) servers_->select(node);
}

QCoro::Task<void> ServerListNodeSource::refresh() {
  // The coroutine waits on its own copy, so it reads no member of this object after it resumes.
  QPointer<ServerListController> servers = servers_;
  if (servers) co_await servers->refresh();
}

void ServerListNodeSource::reinjectOptimized() {
  if (servers_) servers_->reinjectOptimized();
}

}  // namespace vosk
