// The activity texts and figures, the rewards list, the celebration of rewards that arrived,
// and the daily check-in.
#include "app/referral/activity/activity_grants_controller.h"
#include "app/referral/activity/activity_presenter.h"
#include "app/referral/activity/checkin_card.h"
#include "app/referral/activity/checkin_format.h"
#include "app/referral/activity/reward_notice.h"
#include "app/referral/tests/referral_fixture.h"
#include "app/service/data/activity_service.h"
#include "app/service/data/checkin_service.h"
#include "app/service/transport/api_exception.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Four invitations against tiers of 3, 10 and 5, deliberately out of order. The tier of 3 is
// reached without a grant, 10 is open, and 5 is not reached but carries a grant status, so each
// marker and chip state occurs once. There is no end time.
Activity inviteActivity() {
  return Activity::fromJson({{"name", "Invite"},
                             {"type", "invite_reward"},
                             {"started_at", 1'767'225'600},
                             {"conditions", {{"require_paid", true}}},
                             {"progress",
                              {{"invite_count", 4},
                               {"tiers", Json::array({{{"count", 3}, {"reached", true}, {"reward", {{"reward_type", "plan_days"}, {"value", 3}}}},
                                                      {{"count", 10}, {"reached", false}},
                                                      {{"count", 5}, {"reached", false}, {"grant_status", 1}}})}}}});
}

// In these tests status 1 is a reward that has arrived, 0 one still pending and 2 a revoked one.
// The value is 500 throughout: ¥5.00 as a balance, 500 days as plan days. A null name leaves the
// key out.
ActivityGrant grant(qint64 id, int status, const char* type = "balance", const char* name = nullptr) {
  Json g = {{"id", id}, {"status", status}, {"reward_type", type}, {"reward_value", 500}, {"granted_at", 1'767'225'600}};
  if (name) g["activity_name"] = name;
  return ActivityGrant::fromJson(g);
}

class ActivityTest : public ReferralFixture {};

}  // namespace

TEST_F(ActivityTest, RewardTextsKindsAndTheOneTimeFallback) {
  const auto reward = [](Json r) { return *RewardValue::fromJson(&r); };
  // The fixture's texts are the key followed by its arguments, so the checks see both the chosen
  // text and the formatted figure. Here 1234 cents become ¥12.34.
  EXPECT_EQ(ActivityPresenter::rewardLabel(reward({{"reward_type", "balance"}, {"value", 1234}})), "activity.center.reward.balance|v=¥12.34");
  EXPECT_EQ(ActivityPresenter::rewardLabel(reward({{"reward_type", "balance_percent"}, {"value", 7.5}})),
            "activity.center.reward.balancePercent|n=7.5");
  EXPECT_EQ(ActivityPresenter::rewardLabel(reward({{"reward_type", "traffic_gb"}, {"value", 1}})), "activity.center.reward.traffic|v=1.00 GB");
  EXPECT_EQ(ActivityPresenter::rewardLabel(reward({{"reward_type", "mystery"}, {"value", 1}})), "activity.center.reward.unknown");
  // Days cannot extend a plan that has no end, so such a user gets the one-time fallback, here 10
  // GB of traffic. The second value of effective() tells whether the fallback was taken.
  const RewardValue days = reward({{"reward_type", "plan_days"}, {"value", 7}, {"fallback", {{"onetime", {{"reward_type", "traffic_gb"}, {"value", 10}}}}}});
  UserInfo endless;
  endless.planId = 3;
  UserInfo expiring = endless;
  expiring.expiredAt = 1'800'000'000;
  UserInfo noPlan;
  EXPECT_TRUE(ActivityPresenter::effective(days, &endless).second);
  EXPECT_EQ(ActivityPresenter::effective(days, &endless).first.kind, ActivityRewardKind::trafficBytes);
  EXPECT_FALSE(ActivityPresenter::effective(days, &expiring).second);
  // Having no expiry is not enough for the fallback: without a plan, or without a user record, the
  // reward stays in days.
  EXPECT_FALSE(ActivityPresenter::effective(days, &noPlan).second);
  EXPECT_FALSE(ActivityPresenter::effective(days, nullptr).second);
}

TEST_F(ActivityTest, InviteTiersLineMarkersAndChips) {
  const Activity a = inviteActivity();
  const QVariantMap card = ActivityPresenter::card(a, nullptr);
  // The next tier is the nearest one above the count, not the next in the list: 5 - 4 = 1
  // invitation to go, although 10 comes before 5.
  EXPECT_EQ(card["lines"].toStringList(),
            QStringList{"activity.center.card.invite.progress|n=4 · activity.center.card.invite.next|n=1"});
  EXPECT_EQ(card["window"].toString(), "activity.center.card.windowPermanent|start=2026-01-01");
  const QVariantList markers = card["tierBar"].toMap()["markers"].toList();
  ASSERT_EQ(markers.size(), 3);
  // Each marker stands at its count divided by the largest one, so 3, 10 and 5 give 0.3, 1.0 and
  // 0.5. The markers keep the order of the data.
  EXPECT_DOUBLE_EQ(markers[0].toMap()["share"].toDouble(), 0.3);
  EXPECT_DOUBLE_EQ(markers[1].toMap()["share"].toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(markers[2].toMap()["share"].toDouble(), 0.5);
  EXPECT_TRUE(markers[0].toMap()["achieved"].toBool());
  EXPECT_FALSE(markers[0].toMap()["granted"].toBool());
  EXPECT_TRUE(markers[2].toMap()["achieved"].toBool()) << "a grant status counts as achieved";
  EXPECT_TRUE(markers[2].toMap()["granted"].toBool());
  // The bar uses the same scale as the markers: 4 of 10 invitations is 0.4.
  EXPECT_DOUBLE_EQ(card["tierBar"].toMap()["progress"].toDouble(), 0.4);
  EXPECT_EQ(card["cta"].toMap()["action"].toString(), "invite");
  const QVariantMap detail = ActivityPresenter::detail(a, nullptr);
  QStringList chips;
  for (const QVariant& row : detail["rows"].toList()) chips << row.toMap()["chip"].toMap()["text"].toString();
  // The chips follow the tiers in order: reached without a grant is pending, neither reached nor
  // granted is locked, and a grant status shows as granted even though the tier is not marked
  // reached.
  EXPECT_EQ(chips, (QStringList{"activity.center.status.pending", "activity.center.status.locked", "activity.center.status.granted"}));
  EXPECT_TRUE(detail["progressNotes"].toStringList().contains("activity.center.detail.invite.requirePaid"));
  // Changed on a copy, so the activity that the checks above use stays as it was. With no tier
  // left to reach, the line ends in the maxed text instead of a next step.
  Activity all = a;
  for (InviteTier& t : all.progress.inviteTiers) t.reached = true;
  EXPECT_TRUE(ActivityPresenter::card(all, nullptr)["lines"].toStringList()[0].endsWith("activity.center.card.invite.maxed"));
}

TEST_F(ActivityTest, PurchaseAndRechargeSummariesAndUnknownKinds) {
  const Activity gift = Activity::fromJson({{"type", "purchase_gift"}, {"ended_at", 1'767'225'600}, {"progress", {{"my_grant_count", 0}}},
                                            {"rewards", {{"reward_type", "plan_days"}, {"value", 3}}}});
  const QVariantMap giftCard = ActivityPresenter::card(gift, nullptr);
  EXPECT_EQ(giftCard["lines"].toStringList(), QStringList{"activity.center.card.purchase.none"});
  EXPECT_EQ(giftCard["reward"].toString(), "activity.center.reward.planDays|n=3");
  // A missing start is shown as a dash when there is an end, whereas the invite activity, with a
  // start and no end, counts as permanent.
  EXPECT_EQ(giftCard["window"].toString(), "activity.center.card.window|start=—|end=2026-01-01");
  const Activity recharge = Activity::fromJson(
      {{"type", "recharge_bonus"}, {"progress", {{"tiers", Json::array({{{"amount", 5000}, {"bounus", 500}}, {{"amount", 10000}, {"bonus", 2000}}})}}}});
  // The figure is the bonus of 2000 cents, ¥20.00, and not the amount of 10000 that has to be paid
  // for it.
  EXPECT_EQ(ActivityPresenter::card(recharge, nullptr)["lines"].toStringList(), QStringList{"activity.center.card.recharge|v=¥20.00"});
  // Without tiers there is no bonus to name, so the card has no line at all rather than one with a
  // zero.
  EXPECT_EQ(ActivityPresenter::card(Activity::fromJson({{"type", "recharge_bonus"}}), nullptr)["lines"].toStringList(), QStringList{});
  // An activity type that this build does not know still gives a card, with the unknown label and
  // no call to action.
  const Activity odd = Activity::fromJson({{"type", "lottery"}, {"progress", {{"tiers", Json::array({{{"count", 2}}})}}}});
  EXPECT_TRUE(ActivityPresenter::card(odd, nullptr)["cta"].toMap().isEmpty());
  EXPECT_EQ(ActivityPresenter::card(odd, nullptr)["typeLabel"].toString(), "activity.center.type.unknown");
}

TEST_F(ActivityTest, RewardsArrivedAreCelebratedOncePerAccountAfterTheDialogOpened) {
  ActivityService service(ActivityRepository(nullptr), storage.get());
  // grants() returns a const reference to the list inside the service. The service itself is not
  // const, so the cast lets the test replace that list without a request; the repository has no
  // transport to make one.
  const auto refreshWith = [&](QList<ActivityGrant> grants) {
    // What a successful refresh leaves in the service, then its check.
    const_cast<QList<ActivityGrant>&>(service.grants()) = std::move(grants);
    RewardNotice::showArrived(service, *storage, "user-a");
  };
  // The first look on this installation marks what is there without a dialog.
  refreshWith({grant(118, 1), grant(121, 1), grant(125, 0)});
  EXPECT_EQ(ui.confirms.size(), 0u);
  // The mark is the highest id among the arrived grants: 121, not the pending 125. Had it moved to
  // 125, that reward would never be celebrated once it arrives.
  EXPECT_EQ(storage->readInt(RewardNotice::markKey("user-a")), 121);
  // Newer ones, sorted by id; a pending one waits; without a screen the mark stays.
  ui.navigator = false;
  refreshWith({grant(118, 1), grant(130, 1, "plan_days"), grant(125, 1), grant(140, 0)});
  // Grants 125 and 130 are due but cannot be shown, so the mark has to stay at 121 for the next
  // refresh to find them again.
  EXPECT_EQ(storage->readInt(RewardNotice::markKey("user-a")), 121);
  ui.navigator = true;
  refreshWith({grant(118, 1), grant(130, 1, "plan_days"), grant(125, 1), grant(140, 0)});
  ASSERT_EQ(ui.confirms.size(), 1u);
  const QVariantList rows = ui.confirms[0].contentProperties["items"].toList();
  // Of the four, 118 lies below the mark and 140 is pending, which leaves 125 and 130. The balance
  // row comes first although 130 precedes 125 in the list, which proves the sorting.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toMap()["value"].toString(), "+¥5.00");
  EXPECT_EQ(rows[1].toMap()["value"].toString(), "+activity.checkin.unit.days|n=500");
  EXPECT_EQ(ui.confirms[0].contentProperties["subtitle"].toString(), "activity.center.rewardArrived.generic");
  // The mark moves as soon as the dialog opens, not when it closes, and stops at 130 so that the
  // pending 140 can still have its turn.
  EXPECT_EQ(storage->readInt(RewardNotice::markKey("user-a")), 130);
  // While it is open a refresh finds nothing new.
  refreshWith({grant(131, 1)});
  EXPECT_EQ(ui.confirms.size(), 1u);
  // Closing the dialog and then running the event loop lets the waiting coroutine finish; without
  // both, the next refresh would still meet an open dialog.
  ui.completeConfirm(true);
  pumpEvents();
  // One new grant names its activity; an unknown reward moves the mark without a dialog.
  refreshWith({grant(150, 1, "balance", "Spring")});
  ASSERT_EQ(ui.confirms.size(), 2u);
  EXPECT_EQ(ui.confirms[1].contentProperties["subtitle"].toString(), "activity.center.rewardArrived.subtitle|name=Spring");
  EXPECT_EQ(ui.confirms[1].contentProperties["items"].toList()[0].toMap()["title"].toString(), "Spring");
  ui.completeConfirm(true);
  pumpEvents();
  refreshWith({grant(160, 1, "mystery")});
  EXPECT_EQ(ui.confirms.size(), 2u);
  // A mark left behind at 150 would make each later refresh look at the unknown reward again.
  EXPECT_EQ(storage->readInt(RewardNotice::markKey("user-a")), 160);
  // Another account on this installation has a mark of its own.
  RewardNotice::showArrived(service, *storage, "user-b");
  EXPECT_EQ(ui.confirms.size(), 2u);
  // The first look of user-b finds 160 in the same list and marks it silently, just as the first
  // look of user-a did. An empty account name stores no mark.
  EXPECT_EQ(storage->readInt(RewardNotice::markKey("user-b")), 160);
  RewardNotice::showArrived(service, *storage, "");
  EXPECT_FALSE(storage->contains(RewardNotice::markKey("")));
}

TEST_F(ActivityTest, CheckinFiguresAndTheCardsStates) {
  // Traffic is given in megabytes and changes to gigabytes at a factor of 1024: 1536 / 1024 = 1.5.
  // A whole result loses its decimal, and 500 stays in megabytes.
  EXPECT_EQ(CheckinFormat::traffic(1536), "activity.checkin.unit.gb|n=1.5");
  EXPECT_EQ(CheckinFormat::traffic(2048), "activity.checkin.unit.gb|n=2");
  EXPECT_EQ(CheckinFormat::traffic(500), "activity.checkin.unit.mb|n=500");
  EXPECT_EQ(CheckinFormat::duration(90), "activity.checkin.unit.hours|n=1.5");
  // Minutes are rounded to one decimal as hours: 100 / 60 = 1.67 becomes 1.7. A full day of 1440
  // minutes turns into days, and less than an hour stays in minutes.
  EXPECT_EQ(CheckinFormat::duration(100), "activity.checkin.unit.hours|n=1.7");
  EXPECT_EQ(CheckinFormat::duration(1440), "activity.checkin.unit.days|n=1");
  EXPECT_EQ(CheckinFormat::duration(45), "activity.checkin.unit.minutes|n=45");

  // The time is an argument of hasActivePlan, so the checks do not depend on the clock.
  const qint64 now = 1'800'000'000;
  Subscription sub;
  sub.planId = 1;
  UserInfo past;
  past.expiredAt = now - 10;
  // With no expiry on either record the plan counts as active. The next check shows that the
  // user's expiry, ten seconds ago, decides while the subscription has none.
  EXPECT_TRUE(CheckinCard::hasActivePlan(&sub, nullptr, now));
  EXPECT_FALSE(CheckinCard::hasActivePlan(&sub, &past, now));
  EXPECT_FALSE(CheckinCard::hasActivePlan(nullptr, nullptr, now));
  Subscription noPlan;
  EXPECT_FALSE(CheckinCard::hasActivePlan(&noPlan, nullptr, now));
  // Zero is a value that is set and means no end, not a moment in 1970. It therefore hides the
  // user's past expiry, where an unset one would let it through.
  sub.expiredAt = 0;
  EXPECT_TRUE(CheckinCard::hasActivePlan(&sub, &past, now)) << "the subscription's own expiry comes first";
}

TEST_F(ActivityTest, TheRewardsListPagesAndShowsEachGrant) {
  int requests = 0;
  // Page 1 holds ids 100 to 91 and page 2 the single id 90, for a total of 11. The first grant of
  // each page has status 2, so the list opens with a revoked one.
  ActivityGrantsController grants([&](int page) -> QCoro::Task<ListPage<ActivityGrant>> {
    ++requests;
    ListPage<ActivityGrant> out;
    for (int i = 0; i < (page == 1 ? 10 : 1); ++i) out.items << grant(100 - i - (page - 1) * 10, i == 0 ? 2 : 1);
    out.total = 11;
    co_return out;
  });
  runTask(grants.load());
  EXPECT_TRUE(grants.hasMore());
  grants.onScrolled(100, 0);  // a list too short to scroll never asks by itself
  pumpEvents();
  EXPECT_EQ(requests, 1);
  // A position of 300 in a range of 520 leaves 220, near enough to the end to ask for page 2. The
  // list then holds 11 of 11 and has no more to load.
  grants.onScrolled(300, 520);
  pumpEvents();
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(grants.itemCount(), 11);
  EXPECT_FALSE(grants.hasMore());
  const QVariantMap first = grants.rows()[0].toMap();
  EXPECT_TRUE(first["revoked"].toBool());
  EXPECT_EQ(first["chip"].toMap()["text"].toString(), "activity.center.status.revoked");
  EXPECT_EQ(first["icon"].toString(), "wallet");
}
