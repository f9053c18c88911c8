#pragma once
// What the data routes share: reading a paged request and answering one page of a list.
#include "sim/provider/provider_types.h"

namespace vosk::sim {

class RoutePaging {
 public:
  // The page a request asks for: `current` from 1 and `page_size` (defaults 1 and 10; sizes are
  // capped at 100 the way the real service caps them).
  static int current(const nlohmann::json& body);
  static int pageSize(const nlohmann::json& body, int fallback = 10);
  // {"data": the slice of list for the requested page, "total": the list's length}.
  static RouteReply page(const nlohmann::json& list, const nlohmann::json& body, int defaultPageSize = 10);
  // The list kept under key in a store document; the empty list when it is missing.
  static nlohmann::json listIn(const nlohmann::json& document, const char* key);
  // The account a request belongs to: its authorization value (the stand-in keeps no token table).
  static std::string accountOf(const RouteContext& ctx);
};

}  // namespace vosk::sim
