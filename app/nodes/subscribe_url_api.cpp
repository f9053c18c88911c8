#include "app/nodes/subscribe_url_api.h"

#include "app/service/models/json_read.h"
#include "app/service/transport/api_client.h"

namespace vosk {

SubscribeUrl SubscribeUrl::fromJson(const Json& data) {
  SubscribeUrl out;
  if (!data.is_object()) return out;
  if (const Json* url = JsonRead::find(data, "subscribe_url"); url && url->is_string())
    out.subscribeUrl = QString::fromStdString(url->get<std::string>());
  out.ttlEnabled = JsonRead::asInt(data, "ttl_enable") == 1;
  out.ttlMinutes = JsonRead::asInt(data, "ttl_minutes");
  return out;
}

QCoro::Task<SubscribeUrl> SubscribeUrlApi::fetch() {
  const HttpResponse response = co_await client_->post(QStringLiteral("/api/v1/app/user/subscribeUrl"));
  const Json* data = JsonRead::find(response.body, "data");
  co_return SubscribeUrl::fromJson(data ? *data : Json());
}

}  // namespace vosk
