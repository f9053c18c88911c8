/*
 * Reads paging values leniently, falling back to defaults or clamping instead of refusing, and
 * cuts the requested page out of a JSON array.
 */
#include "sim/provider/routes/route_paging.h"

#include <algorithm>

namespace vosk::sim {

namespace {
// Reads the number as a double and cuts the fraction, so 2.7 counts as 2; a numeric string gets
// the fallback.
int intOr(const nlohmann::json& body, const char* key, int fallback) {
  if (!body.is_object()) return fallback;
  const auto it = body.find(key);
  if (it == body.end() || !it->is_number()) return fallback;
  return int(it->get<double>());
}
}  // namespace

int RoutePaging::current(const nlohmann::json& body) { return std::max(1, intOr(body, "current", 1)); }

int RoutePaging::pageSize(const nlohmann::json& body, int fallback) {
  return std::clamp(intOr(body, "page_size", fallback), 1, 100);
}

// Page 3 of size 10 over 25 entries gives entries 20 to 24 with total 25; a page past the end
// gives an empty slice with the same total.
RouteReply RoutePaging::page(const nlohmann::json& list, const nlohmann::json& body, int defaultPageSize) {
  const int size = pageSize(body, defaultPageSize);
  const long long first = (long long)(current(body) - 1) * size;
  nlohmann::json slice = nlohmann::json::array();
  const long long total = list.is_array() ? (long long)list.size() : 0;
  for (long long i = first; i < total && i < first + size; ++i) slice.push_back(list[size_t(i)]);
  return RouteReply::object({{"data", slice}, {"total", total}});
}

nlohmann::json RoutePaging::listIn(const nlohmann::json& document, const char* key) {
  if (document.is_object()) {
    const auto it = document.find(key);
    if (it != document.end() && it->is_array()) return *it;
  }
  return nlohmann::json::array();
}

std::string RoutePaging::accountOf(const RouteContext& ctx) { return ctx.authorization().toStdString(); }

}  // namespace vosk::sim
