#pragma once
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace vosk {

class UserApi;

// Turns the account replies into records.
class UserRepository {
 public:
  explicit UserRepository(UserApi* api) : api_(api) {}

  QCoro::Task<UserInfo> fetchInfo();
  QCoro::Task<Subscription> fetchSubscription();
  QCoro::Task<QList<qint64>> fetchStats();

 private:
  UserApi* api_;
};

}  // namespace vosk
