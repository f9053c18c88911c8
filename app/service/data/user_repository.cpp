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

QCoro::Task<bool> UserRepository::changePassword(const QString& current, const QString& next) {
  const bool ok = co_await api_->changePassword(current, next);
  co_return ok;
}

QCoro::Task<bool> UserRepository::update(std::optional<int> autoRenewal, std::optional<int> remindExpire,
                                         std::optional<int> remindTraffic) {
  const bool ok = co_await api_->update(autoRenewal, remindExpire, remindTraffic);
  co_return ok;
}

QCoro::Task<QString> UserRepository::resetSubscribeToken() {
  QString token = co_await api_->resetSubscribeToken();
  co_return token;
}

QCoro::Task<bool> UserRepository::deleteAccount(const QString& password) {
  const bool ok = co_await api_->deleteAccount(password);
  co_return ok;
}

}  // namespace vosk
