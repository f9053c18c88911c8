#include "app/nodes/cdn_api.h"

#include "app/service/api_client.h"

namespace vosk {

QCoro::Task<void> CdnApi::report(Json body) {
  const HttpResponse response = co_await client_->post(QStringLiteral("/api/v1/app/cdn/report"), std::move(body));
  Q_UNUSED(response);
}

}  // namespace vosk
