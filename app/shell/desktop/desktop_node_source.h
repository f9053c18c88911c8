#pragma once
// What the tray reads of the server list and does with it, kept apart from the nodes library;
// the application's binding adapts the server list controller to it.
#include "app/service/models/server_node.h"

#include <QHash>
#include <QList>
#include <functional>
#include <optional>

namespace vosk {

class DesktopNodeSource {
 public:
  struct Group {
    QString code;
    QList<ServerNode> nodes;
  };
  virtual ~DesktopNodeSource() = default;
  virtual QList<ServerNode> nodes() const = 0;
  virtual std::optional<ServerNode> selectedNode() const = 0;
  virtual QHash<qint64, int> latencies() const = 0;
  // Countries in order of first appearance, nodes in list order (not by latency).
  virtual QList<Group> nodesByCountry() const = 0;
  // Selects the node and remembers the choice.
  virtual void select(const ServerNode& node) = 0;
  // Runs `changed` whenever the list, the selection or the latencies change, while `context` lives.
  virtual void watch(QObject* context, std::function<void()> changed) = 0;
};

}  // namespace vosk
