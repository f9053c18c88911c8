/*
 * Installs an observer on the client that copies each reported exchange into a breadcrumb and
 * records it with the error reporter.
 */
#include "app/service/transport/reporter_http_integration.h"

#include "app/foundation/error_reporter.h"
#include "app/service/transport/http_client.h"

#include <QUrl>

namespace vosk {

void ReporterHttpIntegration::attach(HttpClient& client) {
  client.setExchangeObserver([](const HttpClient::Exchange& exchange) {
    HttpBreadcrumb crumb;
    crumb.method = QString::fromLatin1(exchange.request.method);
    // User info and fragment are dropped along with the query, so /a?k=1#x is recorded as /a.
    crumb.url = exchange.request.url().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                    .toString(QUrl::FullyEncoded);
    crumb.status = exchange.status;
    crumb.startedMs = exchange.startedMs;
    crumb.durationMs = exchange.durationMs;
    // Without a failure the field keeps its default value.
    if (exchange.failure) crumb.failure = transportErrorKindName(*exchange.failure);
    ErrorReporter::instance().recordHttp(crumb);
  });
}

}  // namespace vosk
