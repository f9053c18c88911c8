/*
 * Makes two POST calls through the shared API client and treats bad replies differently: a
 * manifest reply without a list becomes an empty list, while a download reply without usable
 * content throws. Both calls throw when the client is already gone.
 */
#include "app/vpn/rule_set_api.h"

#include "app/foundation/crypto.h"
#include "app/foundation/state_error.h"
#include "app/service/transport/api_client.h"

#include <nlohmann/json.hpp>

namespace vosk {

RuleSetApi::RuleSetApi(ApiClient* client) : client_(client) {}

QCoro::Task<nlohmann::json> RuleSetApi::manifest() {
  QPointer<ApiClient> client = client_;
  if (!client) throw StateError(QStringLiteral("rule-set: no API client"));
  const QString path = QString::fromLatin1(kManifestPath);
  const HttpResponse response = co_await client->post(path, std::monostate{});
  nlohmann::json list = nlohmann::json::array();
  if (response.body.is_object()) {
    const auto data = response.body.find("data");
    // Parentheses copy the array as it is; braces could wrap it in a further array.
    if (data != response.body.end() && data->is_array()) list = nlohmann::json(*data);
  }
  co_return list;
}

QCoro::Task<QByteArray> RuleSetApi::download(QString tag) {
  QPointer<ApiClient> client = client_;
  if (!client) throw StateError(QStringLiteral("rule-set: no API client"));
  const QString path = QString::fromLatin1(kDownloadPath);
  Json body = Json::object();
  body["tag"] = tag.toStdString();
  const HttpResponse response = co_await client->post(path, std::move(body));
  // The object test opens the condition below, so a reply of another shape throws before the
  // iterator is dereferenced.
  const auto data = response.body.is_object() ? response.body.find("data") : response.body.end();
  if (!response.body.is_object() || data == response.body.end() || !data->is_object())
    throw StateError(QStringLiteral("Invalid rule-set download response for %1").arg(tag));
  const auto content = data->find("content");
  if (content == data->end() || !content->is_string() || content->get<std::string>().empty())
    throw StateError(QStringLiteral("Empty rule-set content for %1").arg(tag));
  // Only the encoding is judged here; size and hash are checked by RuleSetSync::downloadViaApi
  // before the bytes are staged.
  const auto bytes = crypto::base64Decode(QByteArray::fromStdString(content->get<std::string>()));
  if (!bytes) throw StateError(QStringLiteral("rule-set content for %1 is not base64").arg(tag));
  co_return *bytes;
}

}  // namespace vosk
