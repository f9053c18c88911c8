/*
 * Posts an invitation code as `invite_code` and reads the answer strictly, so that a reply of an
 * unexpected shape counts as a refusal instead of raising an error. An exception from the request
 * itself is not caught here and reaches the awaiting caller.
 */
#include "app/account/invite_api.h"

#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

InviteApi::InviteApi(ApiClient* client) : client_(client) {}
InviteApi::~InviteApi() = default;

QCoro::Task<bool> InviteApi::checkBuiltIn(QString code) {
  Json body = Json::object();
  body["invite_code"] = code.toStdString();
  QCoro::Task<Json> reply = PageReader::post(client_.data(), QString::fromLatin1(kCheckPath), std::move(body));
  const Json opened = co_await std::move(reply);
  if (!opened.is_object()) co_return false;
  const auto data = opened.find("data");
  if (data == opened.end() || !data->is_object()) co_return false;
  const auto valid = data->find("valid");
  // The type test has to come before get<bool>, which throws on a value of another type. A `valid`
  // of 1 or "true" therefore gives false.
  co_return valid != data->end() && valid->is_boolean() && valid->get<bool>();
}

QCoro::Task<InviteBindResult> InviteApi::bind(QString code) {
  Json body = Json::object();
  body["invite_code"] = code.toStdString();
  QCoro::Task<Json> reply = PageReader::post(client_.data(), QString::fromLatin1(kBindPath), std::move(body));
  const Json opened = co_await std::move(reply);
  InviteBindResult result;
  const auto data = opened.is_object() ? opened.find("data") : opened.end();
  if (!opened.is_object() || data == opened.end() || !data->is_object()) co_return result;
  // Each flag is judged alone: {"bound":true} gives bound without gift.
  const auto flag = [&](const char* key) {
    const auto it = data->find(key);
    return it != data->end() && it->is_boolean() && it->get<bool>();
  };
  result.bound = flag("bound");
  result.gift = flag("gift");
  co_return result;
}

}  // namespace vosk
