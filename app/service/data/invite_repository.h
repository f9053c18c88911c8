#pragma once
#include "app/service/models/invite_code.h"
#include "app/service/models/invite_record.h"
#include "app/service/models/invite_stat.h"
#include "app/service/models/list_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <vector>

namespace vosk {

class ApiClient;

struct InviteCodes {
  QList<InviteCode> codes;
  InviteStat stat;
};

// The invitation programme: the codes with their statistics, and the invited users' orders.
class InviteRepository {
 public:
  static constexpr const char* kCodesPath = "/api/v1/app/invite/fetch";
  static constexpr const char* kDetailsPath = "/api/v1/app/invite/details";

  explicit InviteRepository(ApiClient* api);
  QCoro::Task<InviteCodes> codes();
  QCoro::Task<ListPage<InviteRecord>> details(int page);

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk
