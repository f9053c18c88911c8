#pragma once
#include "app/service/models/giftcard_reward.h"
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
  // Commission into the balance; whether the reply's data is true.
  QCoro::Task<bool> transfer(qint64 cents);
  // A refused code arrives as ApiException with the service's message.
  QCoro::Task<GiftcardReward> redeemGiftcard(const QString& code);

  // The account requests themselves (password, preferences, token, deletion, second factor).
  UserApi* api() const { return api_; }

 private:
  UserApi* api_;
};

}  // namespace vosk
