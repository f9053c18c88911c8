/*
 * Finds request headers by name and supplies the phrase that goes with a reply's status code.
 */
#include "sim/provider/http_message.h"

namespace vosk::sim {

QByteArray HttpRequest::header(QByteArrayView name) const {
  // Scans in the order received, so when a name occurs twice the earlier value is returned and the
  // later one is ignored.
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  // An absent header and a header with an empty value give the same result here; hasHeader() tells
  // them apart.
  return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QByteArray HttpResponse::reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    // Codes outside the table, such as 418, still get a phrase that is not empty.
    default: return "Status";
  }
}

}  // namespace vosk::sim
