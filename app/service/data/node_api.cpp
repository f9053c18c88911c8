/*
 * Builds the node request body and posts it, handing back the `data` object of the reply.
 */
#include "app/service/data/node_api.h"

#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"

namespace vosk {

Json NodeApi::body(const QString& clientStack, const QString& keyId, const std::optional<QString>& country) {
  Json body = Json::object();
  body["core_key_id"] = keyId.toStdString();
  // An absent country and an empty one are treated alike: with keyId "k1" and the other two empty,
  // the body holds only core_key_id "k1".
  if (country && !country->isEmpty()) body["country"] = country->toStdString();
  if (!clientStack.isEmpty()) body["client_stack"] = clientStack.toStdString();
  return body;
}

QCoro::Task<Json> NodeApi::fetchNodes(QString clientStack, QString keyId, std::optional<QString> country) {
  const HttpResponse response = co_await client_->post(QString::fromLatin1(kNodesPath), body(clientStack, keyId, country));
  co_return ApiResponse::dataMap(response.body);
}

}  // namespace vosk
