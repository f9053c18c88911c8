/*
 * Gathers the codes, the referral figures and the commission records, and derives from them and
 * from the user, site and plans what the screen can offer. The base class's load runs loadFirst,
 * which stores codes and figures through setCodes and then the first page of records. The offers
 * are computed on each read, so each setter of their inputs emits offersChanged. createCode and
 * transfer each use a flag against a second run and fetch fresh data after success.
 */
#include "app/referral/invite/invite_controller.h"

#include <QPointer>
#include <QVariantMap>
#include <algorithm>

#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/referral/referral_errors.h"
#include "app/service/data/user_repository.h"

namespace vosk {

// refreshUserInfo is left unset here, and transfer tests it before the call. Both repositories
// must outlive the lambdas, which hold bare pointers.
InviteController::Source InviteController::Source::over(InviteRepository* invites, UserRepository* users) {
  Source s;
  s.codes = [invites] { return invites->codes(); };
  s.details = [invites](int page) { return invites->details(page); };
  s.createCode = [invites] { return invites->createCode(); };
  s.transfer = [users](qint64 cents) { return users->transfer(cents); };
  return s;
}

InviteController::InviteController(Source source, QObject* parent) : FeedController(parent), source_(std::move(source)) {}

QVariantList InviteController::codesModel() const {
  QVariantList out;
  for (const InviteCode& c : codes_) {
    QVariantMap row;
    row.insert(QStringLiteral("id"), c.id);
    row.insert(QStringLiteral("code"), c.code);
    row.insert(QStringLiteral("regCount"), c.regCount);
    row.insert(QStringLiteral("paidCount"), c.paidCount);
    row.insert(QStringLiteral("commission"), c.commissionSum);
    // A code without commission gets an empty text rather than a plus sign and a zero amount.
    row.insert(QStringLiteral("commissionText"), c.commissionSum > 0 ? QStringLiteral("+") + Format::money(c.commissionSum) : QString());
    out << row;
  }
  return out;
}

QVariantList InviteController::recordsModel() const {
  QVariantList out;
  for (const InviteRecord& r : records_) {
    QVariantMap row;
    row.insert(QStringLiteral("time"), Format::dateTime(r.createdAt));
    row.insert(QStringLiteral("code"), r.inviteCode.value_or(QString()));
    row.insert(QStringLiteral("amountText"), QStringLiteral("+") + Format::money(r.getAmount));
    out << row;
  }
  return out;
}

void InviteController::setUser(std::shared_ptr<const UserInfo> user) {
  user_ = std::move(user);
  emit offersChanged();
}

void InviteController::setSite(std::shared_ptr<const SiteConfig> site) {
  site_ = std::move(site);
  emit offersChanged();
}

void InviteController::setPartnerPlans(std::optional<QList<Plan>> plans) {
  partnerPlans_ = std::move(plans);
  emit offersChanged();
}

// All three conditions are needed: a promoter flag with a plan id of 0 or none does not count.
bool InviteController::promoter() const {
  return user_ && user_->isPromoter == 1 && user_->promoterPlanId && *user_->promoterPlanId >= 1;
}

// promoter() has already ruled out a null user_, which makes the dereference valid.
qint64 InviteController::bonus() const { return promoter() ? user_->planBenefitCommissionRate : 0; }

// A rate of 20 with a bonus of 15 gives 35; 90 with 20 is held at 100.
qint64 InviteController::effectiveRate() const { return std::clamp<qint64>(stat_.ratePercent + bonus(), 0, 100); }

// Until a site configuration is set, the defaults of SiteConfig decide.
bool InviteController::withdrawOffered() const {
  const SiteConfig defaults;
  const SiteConfig& site = site_ ? *site_ : defaults;
  return available() >= 1 && !site.withdrawClose && !site.withdrawMethods.isEmpty();
}

bool InviteController::buildPlansOffered() const {
  if (!partnerPlans_) return false;
  return std::any_of(partnerPlans_->begin(), partnerPlans_->end(), [](const Plan& p) { return p.inviteBuildEnabled; });
}

void InviteController::setCodes(InviteCodes codes) {
  codes_ = std::move(codes.codes);
  emit codesChanged();
  // Only the list was moved out of the argument, so its stat can still be read.
  setStat(codes.stat);
}

void InviteController::setStat(const InviteStat& stat) {
  stat_ = stat;
  emit statChanged();
  // The effective rate and the transfer and withdrawal offers depend on the figures but are
  // announced by this signal.
  emit offersChanged();
}

QCoro::Task<void> InviteController::loadFirst() {
  QPointer<InviteController> self(this);
  // One after the other: a failure of the codes sends no records request, and a failure of the
  // records keeps the new codes.
  InviteCodes codes = co_await source_.codes();
  if (!self) co_return;
  setCodes(std::move(codes));
  const Page first = co_await fetchPage(1);
  if (self) applyFirst(first);
}

QCoro::Task<FeedController::Page> InviteController::fetchPage(int page) {
  QPointer<InviteController> self(this);
  // Shared, because the apply function must be copyable and its copies then use the same reply.
  // The records stay untouched until apply runs, which lets loadMore drop a late page by not
  // calling it.
  auto fetched = std::make_shared<ListPage<InviteRecord>>(co_await source_.details(page));
  Page out;
  out.total = fetched->total;
  out.apply = [self, fetched](bool append) {
    if (!self) return;
    if (!append) self->records_.clear();
    self->records_.append(fetched->items);
  };
  co_return out;
}

QCoro::Task<void> InviteController::createCode() {
  if (creatingCode_) co_return;
  QPointer<InviteController> self(this);
  creatingCode_ = true;
  emit creatingCodeChanged();
  try {
    const bool created = co_await source_.createCode();
    // A refusal becomes an exception, so it ends in the same error toast as a failed request.
    if (!created) ReferralErrors::throwRefused();
    if (!self) co_return;
    // Only codes and figures are read again; the loaded records stay as they are.
    InviteCodes codes = co_await source_.codes();
    if (self) setCodes(std::move(codes));
  } catch (...) {
    if (self) ReferralErrors::showError(std::current_exception());
  }
  if (!self) co_return;
  creatingCode_ = false;
  emit creatingCodeChanged();
}

void InviteController::createCodeNow() { detachTask(createCode(), QStringLiteral("invite code creation")); }

QCoro::Task<bool> InviteController::transfer(qint64 cents) {
  // An amount below one cent, or a second transfer during the first, returns false without a
  // toast.
  if (transferring_ || cents < 1) co_return false;
  QPointer<InviteController> self(this);
  transferring_ = true;
  emit transferringChanged();
  try {
    const bool accepted = co_await source_.transfer(cents);
    // A refusal in the reply is no transfer: the figure stays.
    if (!accepted) ReferralErrors::throwRefused();
  } catch (...) {
    if (self) {
      ReferralErrors::showError(std::current_exception());
      transferring_ = false;
      emit transferringChanged();
    }
    co_return false;
  }
  // The service has accepted by now, so the result is true even when the controller is gone.
  if (!self) co_return true;
  InviteStat lowered = stat_;
  // With 500 available and 200 moved, 300 is shown until the reload brings the service's own
  // figure.
  lowered.available -= cents;
  setStat(lowered);
  co_await load();
  if (!self) co_return true;
  if (source_.refreshUserInfo) co_await source_.refreshUserInfo();
  if (!self) co_return true;
  ReferralErrors::success(TextLookup::text(QStringLiteral("invite.transfer.done")));
  // Held until the reload and the user refresh have ended, which keeps another transfer from
  // starting on figures still being replaced.
  transferring_ = false;
  emit transferringChanged();
  co_return true;
}

}  // namespace vosk
