/*
 * Reduces a request's query and body to one fixed form, so that equal content gives equal bytes to
 * hash and seal.
 */
#include "app/service/device/request_canon.h"

#include "app/service/transport/api_exception.h"

#include <QStringList>
#include <algorithm>

namespace vosk {

QString RequestCanon::query(const QString& encodedQuery) {
  if (encodedQuery.isEmpty()) return {};
  // "b=2&&a=10&a=9" becomes "a=10&a=9&b=2": whole pieces are compared as text, so 10 sorts before
  // 9.
  QStringList pieces = encodedQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts);
  std::sort(pieces.begin(), pieces.end(), [](const QString& a, const QString& b) {
    return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
  });
  return pieces.join(QLatin1Char('&'));
}

Json RequestCanon::body(const HttpBody& body) {
  if (std::holds_alternative<std::monostate>(body)) return Json::object();
  if (const auto* json = std::get_if<Json>(&body)) {
    if (json->is_null()) return Json::object();
    // A JSON array, string or number matches no branch and reaches the throw at the end.
    if (json->is_object()) return *json;
  }
  if (const auto* map = std::get_if<IntKeyedMap>(&body)) {
    Json object = Json::object();
    // Key 7 becomes "7".
    for (const auto& [key, value] : *map) object[std::to_string(key)] = value;
    return object;
  }
  throw ApiException(QStringLiteral("invalid request body"));
}

QByteArray RequestCanon::bodyBytes(const Json& canonicalBody) { return JsonText::compact(canonicalBody); }

}  // namespace vosk
