#pragma once
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

namespace vosk {

class UserApi;

// Turns the account replies into records.
class UserRepository {
 public:
  explicit UserRepository(UserApi* api) : api_(api) {}

  QCoro::Task<UserInfo> fetchInfo();
  QCoro::Task<Subscription> fetchSubscription();
  QCoro::Task<QList<qint64>> fetchStats();

  // The account-care requests, forwarded unchanged to UserApi.
  QCoro::Task<bool> changePassword(const QString& current, const QString& next);
  QCoro::Task<bool> update(std::optional<int> autoRenewal, std::optional<int> remindExpire,
                           std::optional<int> remindTraffic);
  QCoro::Task<QString> resetSubscribeToken();
  QCoro::Task<bool> deleteAccount(const QString& password);
  UserApi* api() const { return api_; }

 private:
  UserApi* api_;
};

}  // namespace vosk
