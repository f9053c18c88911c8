/*
 * Posts one request for the first page, then narrows the reply to its `data` list and converts it
 * element by element with Notice::fromJson; exceptions from either step reach the caller.
 */
#include "app/service/data/notice_repository.h"

#include "app/service/transport/api_client.h"
#include "app/service/models/api_response.h"
#include "app/service/transport/page_reader.h"

namespace vosk {

NoticeRepository::NoticeRepository(ApiClient* api) : api_(api) {}

QCoro::Task<QList<Notice>> NoticeRepository::fetch() {
  QCoro::Task<Json> reply = PageReader::post(api_, QString::fromLatin1(kFetchPath), PageReader::pageBody(1, kPageSize));
  const Json body = co_await std::move(reply);
  co_return ApiResponse::records<Notice>(ApiResponse::dataList(body), [](const Json& e) { return Notice::fromJson(e); });
}

}  // namespace vosk
