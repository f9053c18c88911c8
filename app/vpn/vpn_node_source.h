#pragma once
// What the connection needs of the server list: the selected node, the list itself, selecting
// another node and a refresh. The server list controller serves it in the running client; tests
// use a plain list.
#include <QList>
#include <QObject>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/service/models/server_node.h"

namespace vosk {

class VpnNodeSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~VpnNodeSource() override = default;

  virtual std::optional<ServerNode> selectedNode() const = 0;
  virtual QList<ServerNode> nodes() const = 0;
  // Selects (and remembers) a node of the list.
  virtual void select(const ServerNode& node) = 0;
  // A node list fetch, shared with one in flight; errors are the caller's to ignore.
  virtual QCoro::Task<void> refresh() = 0;
  // Merges the optimizer's current copies into the list again.
  virtual void reinjectOptimized() {}

 signals:
  void selectedNodeChanged();
};

}  // namespace vosk
