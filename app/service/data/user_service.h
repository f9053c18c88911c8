#pragma once
#include "app/foundation/session_ports.h"
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"
#include "app/service/shared_task.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace vosk {

class ServiceRegistry;
class UserRepository;

// The signed-in user's account record, subscription and statistics. A load fetches all three at
// once; callers within 30 s of a load's start share it, a forced call starts another. A sign-out
// raises the generation, and a load that sees it changed after a wait drops its results. Among
// overlapping loads the newest started one wins each value: an older load that ends later does
// not overwrite it. The records are shared and immutable, so "is it still the same record" is
// a pointer comparison.
class UserService : public QObject, public AccountResetAt<AccountResetSlot::userService> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
 public:
  static constexpr qint64 kShareWindowMs = 30'000;
  static constexpr qint64 kRetryDelayMs = 3'000;
  static constexpr int kMinStats = 3;

  explicit UserService(UserRepository* repository, QObject* parent = nullptr);
  ~UserService() override;

  std::shared_ptr<const UserInfo> user() const { return user_; }
  std::shared_ptr<const Subscription> subscription() const { return subscription_; }
  QList<qint64> stats() const { return stats_; }
  bool loading() const { return runningLoads_ > 0; }
  quint64 generation() const { return generation_; }

  // True when all three requests of the load succeeded. Never fails.
  QCoro::Task<bool> refresh(bool force = false);
  // One full load (the shared part of refresh).
  QCoro::Task<bool> refreshAll();
  // Reload one value only; never fail.
  QCoro::Task<void> refreshInfo();
  QCoro::Task<void> refreshSubscription();

  void resetForLogout() override;

  // Registers under its type and its place in the sign-out sweep.
  void registerIn(ServiceRegistry& registry);
  void unregisterFrom(ServiceRegistry& registry);

 signals:
  void userChanged();
  void subscriptionChanged();
  void statsChanged();
  void loadingChanged();

 private:
  struct Attempt;
  QCoro::Task<void> fetchAll(Attempt& attempt, bool logFailures);
  void apply(const Attempt& attempt, quint64 load);
  void setUser(std::shared_ptr<const UserInfo> user, quint64 load);
  void setSubscription(std::shared_ptr<const Subscription> subscription, quint64 load);
  void setLoading(int delta);

  UserRepository* repository_;
  std::shared_ptr<const UserInfo> user_;
  std::shared_ptr<const Subscription> subscription_;
  QList<qint64> stats_{0, 0, 0};
  int runningLoads_ = 0;
  std::shared_ptr<SharedTask<bool>> pending_;
  std::optional<qint64> startedMono_;  // none: the epoch (the next refresh starts a load)
  quint64 generation_ = 0;
  // Loads are numbered as they start; a value keeps the number of the load that set it, and an
  // older load's result never replaces a newer one's.
  quint64 nextLoad_ = 0;
  quint64 userLoad_ = 0;
  quint64 subscriptionLoad_ = 0;
  quint64 statsLoad_ = 0;
};

}  // namespace vosk
