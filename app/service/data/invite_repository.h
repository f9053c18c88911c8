#pragma once
#include "app/service/models/custom_build.h"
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
  static constexpr const char* kSavePath = "/api/v1/app/invite/save";
  static constexpr const char* kBuildStatusPath = "/api/v1/app/invite-build/status";
  static constexpr const char* kBuildTriggerPath = "/api/v1/app/invite-build/trigger";

  explicit InviteRepository(ApiClient* api);
  QCoro::Task<InviteCodes> codes();
  QCoro::Task<ListPage<InviteRecord>> details(int page);
  // Asks for a new code; whether the reply's data is true.
  QCoro::Task<bool> createCode();
  // The custom client builds of one code.
  QCoro::Task<CustomBuildStatus> buildStatus(qint64 codeId);
  // Orders builds of the platforms (in the user's order) for this app version; the builds the
  // reply names, valid ones only.
  QCoro::Task<QList<CustomBuild>> buildTrigger(qint64 codeId, QStringList platforms, QString appVersion);

 private:
  QPointer<ApiClient> api_;
};

}  // namespace vosk
