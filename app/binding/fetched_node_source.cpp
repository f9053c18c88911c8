/*
 * Fetches the node list from the repository and keeps it beside the id of the selected node, which
 * is also written to local storage. The selection is looked up by id in the current list, so a
 * restored id gives no node until a fetch brings a match. Callers of refresh share one running
 * fetch, and reset makes a running fetch drop its result.
 */
#include "app/binding/fetched_node_source.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/service/data/node_repository.h"
#include "app/service/data/seal_key_store.h"
#include "app/service/shared_task.h"

namespace vosk {

FetchedNodeSource::FetchedNodeSource(Dependencies dependencies, QObject* parent)
    : VpnNodeSource(parent), deps_(std::move(dependencies)) {
  if (deps_.storage) {
    const qint64 stored = deps_.storage->readInt(QString::fromLatin1(kSelectedKey), 0);
    // 0 means no stored selection, which is also what an absent key reads as.
    if (stored != 0) selectedId_ = stored;
  }
}

FetchedNodeSource::~FetchedNodeSource() = default;

std::optional<ServerNode> FetchedNodeSource::selectedNode() const {
  if (!selectedId_) return std::nullopt;
  for (const ServerNode& node : nodes_)
    if (node.id == *selectedId_) return node;
  return std::nullopt;
}

void FetchedNodeSource::select(const ServerNode& node) {
  if (selectedId_ == node.id) return;
  selectedId_ = node.id;
  if (deps_.storage)
    detachTask(deps_.storage->write(QString::fromLatin1(kSelectedKey), node.id), QStringLiteral("selected node write"));
  emit selectedNodeChanged();
}

void FetchedNodeSource::reset() {
  // A suspended fetch compares this with the number it started with: begun at 0, it finds 1 and
  // leaves the list alone.
  ++generation_;
  pending_.reset();
  nodes_.clear();
  const bool had = selectedId_.has_value();
  selectedId_.reset();
  if (deps_.storage) detachTask(deps_.storage->remove(QString::fromLatin1(kSelectedKey)), QStringLiteral("selected node remove"));
  if (had) emit selectedNodeChanged();
}

QCoro::Task<void> FetchedNodeSource::refresh() {
  if (!pending_ || pending_->done()) pending_ = SharedTask<bool>::start(fetch());
  // The local copy keeps the shared task alive while waiting, since reset may drop pending_
  // meanwhile.
  auto pending = pending_;
  co_await pending->wait();
}

QCoro::Task<bool> FetchedNodeSource::fetch() {
  QPointer<FetchedNodeSource> self(this);
  const quint64 generation = generation_;
  if (deps_.sealKeys) co_await deps_.sealKeys->ensure();
  // self is tested first because generation_ can't be read once the object is gone.
  if (!self || generation != generation_) co_return false;
  const QString keyId = deps_.sealKeys && deps_.sealKeys->keyId() ? *deps_.sealKeys->keyId() : QString();
  if (keyId.isEmpty() || !deps_.repository) co_return false;
  const QString stack = deps_.clientStack ? deps_.clientStack() : QStringLiteral("v4");
  const std::optional<QString> country = deps_.country ? deps_.country() : std::nullopt;
  NodeListResult result = co_await deps_.repository->fetch(stack, keyId, country);
  if (!self || generation != generation_) co_return false;
  // The selected id stays the same here, but the new list may gain or lose its node: with id 7
  // restored and an empty list, before is empty and after is node 7, so the signal fires. New data
  // under the same id fires nothing.
  const std::optional<ServerNode> before = selectedNode();
  nodes_ = result.nodes;
  const std::optional<ServerNode> after = selectedNode();
  if (before.has_value() != after.has_value() || (before && before->id != after->id)) emit selectedNodeChanged();
  co_return true;
}

}  // namespace vosk
