/*
 * Awaits one account request per call and hands its JSON to the matching model's parser, or passes
 * the boolean through as it came. Nothing is caught or cached here, so a failure of the request or
 * of the parsing reaches the caller through the awaited task.
 */
#include "app/service/data/user_repository.h"

#include "app/service/data/user_api.h"
#include "app/service/models/user_stats.h"

namespace vosk {

QCoro::Task<UserInfo> UserRepository::fetchInfo() {
  const Json data = co_await api_->info();
  co_return UserInfo::fromJson(data);
}

QCoro::Task<Subscription> UserRepository::fetchSubscription() {
  const Json data = co_await api_->subscription();
  co_return Subscription::fromJson(data);
}

QCoro::Task<QList<qint64>> UserRepository::fetchStats() {
  const Json data = co_await api_->stats();
  co_return UserStats::fromJson(data);
}

QCoro::Task<bool> UserRepository::transfer(qint64 cents) {
  const bool accepted = co_await api_->transfer(cents);
  co_return accepted;
}

QCoro::Task<GiftcardReward> UserRepository::redeemGiftcard(const QString& code) {
  const Json reply = co_await api_->redeemGiftcard(code);
  co_return GiftcardReward::fromReply(reply);
}

}  // namespace vosk
