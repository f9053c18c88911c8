/*
 * Splits a full address into base, path and query for HttpRequest; path and query stay
 * percent-encoded, so an escaped character such as %20 is not decoded on the way.
 */
#include "app/vpn/plain_get.h"

#include <QUrl>

namespace vosk {

HttpRequest plainGet(const QString& url, const HttpTimeouts& timeouts) {
  const QUrl parsed(url);
  HttpRequest request;
  request.method = "GET";
  request.baseUrl = parsed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
  request.path = parsed.path(QUrl::FullyEncoded);
  request.query = parsed.query(QUrl::FullyEncoded);
  request.body = std::monostate{};
  request.timeouts = timeouts;
  return request;
}

}  // namespace vosk
