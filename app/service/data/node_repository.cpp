/*
 * Awaits the reply's `data` from the API object and parses it in one step, letting the exceptions
 * of both through.
 */
#include "app/service/data/node_repository.h"

#include "app/service/data/node_api.h"

namespace vosk {

QCoro::Task<NodeListResult> NodeRepository::fetch(QString clientStack, QString keyId, std::optional<QString> country) {
  const Json data = co_await api_->fetchNodes(clientStack, keyId, country);
  co_return NodeListResult::fromData(data);
}

}  // namespace vosk
