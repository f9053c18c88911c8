#pragma once
#include <QCoro/QCoroTask>
#include <QVariantList>
#include <functional>
#include <memory>

#include "app/referral/feed_controller.h"
#include "app/service/data/invite_repository.h"
#include "app/service/models/plan.h"
#include "app/service/models/site_config.h"
#include "app/service/models/user_info.h"

namespace vosk {

class UserRepository;

// Everything the invite screen shows of the user's referral programme: the codes, the five
// referral numbers, the paged commission records (the feed's items), and what the user record,
// the site configuration and the plans offer on top (transfer, withdrawal, partner plans).
class InviteController : public FeedController {
  Q_OBJECT
  Q_PROPERTY(QVariantList codes READ codesModel NOTIFY codesChanged)
  Q_PROPERTY(QVariantList records READ recordsModel NOTIFY itemsChanged)
  Q_PROPERTY(qint64 invited READ invited NOTIFY statChanged)
  Q_PROPERTY(qint64 settled READ settled NOTIFY statChanged)
  Q_PROPERTY(qint64 pending READ pending NOTIFY statChanged)
  Q_PROPERTY(qint64 baseRate READ baseRate NOTIFY statChanged)
  Q_PROPERTY(qint64 available READ available NOTIFY statChanged)
  Q_PROPERTY(bool creatingCode READ creatingCode NOTIFY creatingCodeChanged)
  Q_PROPERTY(bool transferring READ transferring NOTIFY transferringChanged)
  Q_PROPERTY(bool promoter READ promoter NOTIFY offersChanged)
  Q_PROPERTY(qint64 bonus READ bonus NOTIFY offersChanged)
  Q_PROPERTY(bool bonusShown READ bonusShown NOTIFY offersChanged)
  Q_PROPERTY(qint64 effectiveRate READ effectiveRate NOTIFY offersChanged)
  Q_PROPERTY(bool transferOffered READ transferOffered NOTIFY offersChanged)
  Q_PROPERTY(bool withdrawOffered READ withdrawOffered NOTIFY offersChanged)
  Q_PROPERTY(bool partnerPlansOffered READ partnerPlansOffered NOTIFY offersChanged)
  Q_PROPERTY(bool buildPlansOffered READ buildPlansOffered NOTIFY offersChanged)

 public:
  // The service's side: the invite and user repositories in the client, fakes in tests.
  struct Source {
    std::function<QCoro::Task<InviteCodes>()> codes;
    std::function<QCoro::Task<ListPage<InviteRecord>>(int page)> details;
    std::function<QCoro::Task<bool>()> createCode;
    std::function<QCoro::Task<bool>(qint64 cents)> transfer;
    // The user record with the new balance (none: the user service is not there).
    std::function<QCoro::Task<void>()> refreshUserInfo;
    static Source over(InviteRepository* invites, UserRepository* users);
  };

  explicit InviteController(Source source, QObject* parent = nullptr);

  const QList<InviteCode>& codes() const { return codes_; }
  const QList<InviteRecord>& records() const { return records_; }
  const InviteStat& stat() const { return stat_; }
  QVariantList codesModel() const;
  QVariantList recordsModel() const;
  qint64 invited() const { return stat_.invited; }
  qint64 settled() const { return stat_.settled; }
  qint64 pending() const { return stat_.pending; }
  qint64 baseRate() const { return stat_.ratePercent; }
  qint64 available() const { return stat_.available; }
  bool creatingCode() const { return creatingCode_; }
  bool transferring() const { return transferring_; }
  int itemCount() const override { return int(records_.size()); }

  // What the user record, the site and the plans add (each set by the screen's wiring).
  void setUser(std::shared_ptr<const UserInfo> user);
  void setSite(std::shared_ptr<const SiteConfig> site);
  // The partner-kind plans of the plans tab; none when its controller is not there (or the build
  // sells through an app store).
  void setPartnerPlans(std::optional<QList<Plan>> plans);
  const std::shared_ptr<const SiteConfig>& site() const { return site_; }
  const std::shared_ptr<const UserInfo>& user() const { return user_; }
  const std::optional<QList<Plan>>& partnerPlans() const { return partnerPlans_; }
  bool promoter() const;
  qint64 bonus() const;
  bool bonusShown() const { return promoter() && bonus() > 0; }
  qint64 effectiveRate() const;
  bool transferOffered() const { return available() >= 1; }
  bool withdrawOffered() const;
  bool partnerPlansOffered() const { return partnerPlans_ && !partnerPlans_->isEmpty(); }
  bool buildPlansOffered() const;

  // Never fail: their failures end in the load state or an error toast.
  QCoro::Task<void> loadMoreRecords() { return loadMore(); }
  QCoro::Task<void> createCode();
  // Moves `cents` of commission into the balance; true on success. The shown commission drops
  // at once and the reload that follows replaces it.
  QCoro::Task<bool> transfer(qint64 cents);

  Q_INVOKABLE void createCodeNow();

 signals:
  void codesChanged();
  void statChanged();
  void creatingCodeChanged();
  void transferringChanged();
  void offersChanged();

 protected:
  QCoro::Task<Page> fetchPage(int page) override;
  QCoro::Task<void> loadFirst() override;

 private:
  void setCodes(InviteCodes codes);
  void setStat(const InviteStat& stat);

  Source source_;
  QList<InviteCode> codes_;
  QList<InviteRecord> records_;
  InviteStat stat_;
  bool creatingCode_ = false;
  bool transferring_ = false;
  std::shared_ptr<const UserInfo> user_;
  std::shared_ptr<const SiteConfig> site_;
  std::optional<QList<Plan>> partnerPlans_;
};

}  // namespace vosk
