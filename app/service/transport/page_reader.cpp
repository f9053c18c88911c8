/*
 * Sends a request through the ApiClient and reduces the reply to its JSON, with a missing and a
 * null body both becoming an empty object.
 */
#include "app/service/transport/page_reader.h"

#include "app/service/transport/api_client.h"


namespace vosk {

QCoro::Task<Json> PageReader::post(ApiClient* api, QString path, std::optional<Json> body) {
  // Thrown inside the coroutine, so the caller sees it on awaiting the task.
  if (!api) throw std::runtime_error("no API client");
  HttpBody payload = body ? HttpBody(*body) : HttpBody();
  QCoro::Task<HttpResponse> request = api->post(path, std::move(payload));
  const HttpResponse response = co_await std::move(request);
  if (!response.hasBody() || response.body.is_null()) co_return Json::object();
  co_return Json(response.body);
}

Json PageReader::pageBody(int page, int pageSize) { return Json{{"current", page}, {"page_size", pageSize}}; }

}  // namespace vosk
