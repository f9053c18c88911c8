#include "app/service/data/invite_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

InviteRepository::InviteRepository(ApiClient* api) : api_(api) {}

QCoro::Task<InviteCodes> InviteRepository::codes() {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kCodesPath), std::nullopt);
  const Json body = co_await std::move(reply);
  Json data = Json::object();
  if (body.is_object())
    if (const auto it = body.find("data"); it != body.end() && it->is_object()) data = *it;
  InviteCodes out;
  if (const auto it = data.find("codes"); it != data.end() && it->is_array()) {
    out.codes = ApiResponse::records<InviteCode>(*it, [](const Json& e) { return InviteCode::fromJson(e); }, QStringLiteral("codes"));
  }
  const auto statIt = data.find("stat");
  out.stat = InviteStat::fromList(statIt == data.end() ? Json() : *statIt);
  co_return out;
}

QCoro::Task<ListPage<InviteRecord>> InviteRepository::details(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kDetailsPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<InviteRecord>::fromBody(body, [](const Json& e) { return InviteRecord::fromJson(e); });
}

}  // namespace vosk
