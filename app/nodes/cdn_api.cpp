/*
 * Wraps two CDN endpoints as awaitable calls on an ApiClient it does not own, so that client has
 * to outlive the pending calls.
 */
#include "app/nodes/cdn_api.h"

#include "app/foundation/state_error.h"
#include "app/service/transport/api_client.h"

namespace vosk {

QCoro::Task<void> CdnApi::report(Json body) {
  const HttpResponse response = co_await client_->post(QStringLiteral("/api/v1/app/cdn/report"), std::move(body));
  Q_UNUSED(response);
}

QCoro::Task<Json> CdnApi::fetchIpRanges() {
  const HttpResponse response = co_await client_->post(QStringLiteral("/api/v1/app/cdn/ip-ranges"));
  const Json& body = response.body;
  // Each level's type is checked before the next lookup, so any other shape falls through to the
  // error; an empty providers array is accepted.
  if (body.is_object())
    if (const auto data = body.find("data"); data != body.end() && data->is_object())
      if (const auto providers = data->find("providers"); providers != data->end() && providers->is_array())
        co_return Json(*providers);
  QString text = QString::fromUtf8(JsonText::compact(body));
  // A hostile reply must not flood the log.
  if (text.size() > 500) text = text.left(500) + QStringLiteral("…");
  throw StateError(QStringLiteral("Invalid CDN ip-ranges response: ") + text);
}

}  // namespace vosk
