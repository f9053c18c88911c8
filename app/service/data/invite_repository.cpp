/*
 * Sends the five invite requests through PageReader::post and turns each JSON reply into a typed
 * result. A request body is built first where one is needed, the reply is awaited, and then its
 * `data` is narrowed to the type the parser expects. A missing or wrongly typed `data` object is
 * treated as an empty one. Nothing here catches exceptions, so whatever the awaited request throws
 * reaches the caller.
 */
#include "app/service/data/invite_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

InviteRepository::InviteRepository(ApiClient* api) : api_(api) {}

QCoro::Task<InviteCodes> InviteRepository::codes() {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kCodesPath), std::nullopt);
  const Json body = co_await std::move(reply);
  // The empty object is the fallback, so the lookups of `codes` and `stat` below simply find
  // nothing when the reply has no usable `data`.
  Json data = Json::object();
  if (body.is_object())
    if (const auto it = body.find("data"); it != body.end() && it->is_object()) data = *it;
  InviteCodes out;
  if (const auto it = data.find("codes"); it != data.end() && it->is_array()) {
    out.codes = ApiResponse::records<InviteCode>(*it, [](const Json& e) { return InviteCode::fromJson(e); }, QStringLiteral("codes"));
  }
  const auto statIt = data.find("stat");
  // A missing `stat` is handed on as JSON null, so the same parser handles both cases.
  out.stat = InviteStat::fromList(statIt == data.end() ? Json() : *statIt);
  co_return out;
}

QCoro::Task<ListPage<InviteRecord>> InviteRepository::details(int page) {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kDetailsPath), PageReader::pageBody(page));
  const Json body = co_await std::move(reply);
  co_return ListPage<InviteRecord>::fromBody(body, [](const Json& e) { return InviteRecord::fromJson(e); });
}

QCoro::Task<bool> InviteRepository::createCode() {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kSavePath), std::nullopt);
  const Json body = co_await std::move(reply);
  co_return ApiResponse::dataIsTrue(body);
}

namespace {
// The reply's data when it is an object, else the empty object.
Json dataObject(const Json& body) {
  if (body.is_object())
    if (const auto it = body.find("data"); it != body.end() && it->is_object()) return *it;
  return Json::object();
}
}  // namespace

QCoro::Task<CustomBuildStatus> InviteRepository::buildStatus(qint64 codeId) {
  Json request = Json::object();
  request["invite_code_id"] = codeId;
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kBuildStatusPath), std::move(request));
  const Json body = co_await std::move(reply);
  co_return CustomBuildStatus::fromJson(dataObject(body));
}

QCoro::Task<QList<CustomBuild>> InviteRepository::buildTrigger(qint64 codeId, QStringList platforms, QString appVersion) {
  Json request = Json::object();
  request["invite_code_id"] = codeId;
  Json list = Json::array();
  // The array keeps the caller's order and any duplicates; an empty list is still sent, as an
  // empty `platforms` array.
  for (const QString& p : platforms) list.push_back(p.toStdString());
  request["platforms"] = std::move(list);
  request["app_version"] = appVersion.toStdString();
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kBuildTriggerPath), std::move(request));
  const Json body = co_await std::move(reply);
  const Json data = dataObject(body);
  const auto builds = data.find("builds");
  // The pointer refers into data, which lives until the coroutine ends; null stands for a reply
  // without `builds`.
  co_return CustomBuild::listOf(builds == data.end() ? nullptr : &*builds);
}

}  // namespace vosk
