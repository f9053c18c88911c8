#pragma once
#include "app/service/models/api_response.h"

#include <QList>

namespace vosk {

// One page of a paged list: its records in reply order and the list's total as the reply gives
// it (the page's own count when `total` is no number).
template <typename T>
struct ListPage {
  QList<T> items;
  qint64 total = 0;

  static ListPage fromBody(const Json& body, const std::function<T(const Json&)>& parse) {
    ListPage page;
    page.items = ApiResponse::records<T>(ApiResponse::dataList(body), parse);
    page.total = ApiResponse::total(body, page.items.size());
    return page;
  }
};

}  // namespace vosk
