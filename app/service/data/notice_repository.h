#pragma once
#include "app/service/models/notice.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <vector>

namespace vosk {

class ApiClient;

// The provider's notices: only the first 50 are ever loaded.
class NoticeRepository {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/notice/fetch";
  static constexpr int kPageSize = 50;

  explicit NoticeRepository(ApiClient* api);
  // Fails when the request fails or an element is not a notice.
  QCoro::Task<QList<Notice>> fetch();

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk
