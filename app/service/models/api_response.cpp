#include "app/service/models/api_response.h"

#include "app/foundation/state_error.h"
#include "app/service/models/json_read.h"

namespace vosk {

QString ApiResponse::bodyText(const Json& body) { return JsonRead::textForm(body); }

Json ApiResponse::dataMap(const Json& body) {
  const Json* data = JsonRead::find(body, "data");
  if (data && data->is_object()) return *data;
  throw StateError(QStringLiteral("Invalid response: ") + bodyText(body));
}

const Json& ApiResponse::dataList(const Json& body) {
  // A reference into the body: catalogues run to hundreds of records, and a copy of them all
  // cost as much as parsing the reply.
  static const Json empty = Json::array();
  const Json* data = JsonRead::find(body, "data");
  return data && data->is_array() ? *data : empty;
}

bool ApiResponse::dataIsTrue(const Json& body) {
  const Json* data = JsonRead::find(body, "data");
  return data && data->is_boolean() && data->get<bool>();
}

qint64 ApiResponse::total(const Json& body, qsizetype itemCount) {
  const Json* total = JsonRead::find(body, "total");
  if (total && total->is_number()) return JsonRead::asInt(total);
  return itemCount;
}

}  // namespace vosk
