// The activity, check-in, ledger and invitation records: enumerations by wire value, rewards,
// tiers by activity type, and the fallbacks of each field.
#include "app/service/models/activity.h"
#include "app/service/models/activity_grant.h"
#include "app/service/models/api_response.h"
#include "app/service/models/balance_log_entry.h"
#include "app/service/models/checkin_status.h"
#include "app/service/models/commission_log_entry.h"
#include "app/service/models/invite_code.h"
#include "app/service/models/invite_record.h"
#include "app/service/models/invite_stat.h"
#include "app/service/models/json_type_error.h"
#include "app/service/models/traffic_log_entry.h"

#include <gtest/gtest.h>

using namespace vosk;

namespace {
Json j(const char* text) { return Json::parse(text); }
}  // namespace

TEST(ActivityRecordsTest, TiersFollowTheActivityType) {
  // The first tier carries both bounus and bonus, the second a null bounus, so that the recharge
  // case below shows which of the two is read. Counts and statuses given as text sit beside plain
  // numbers to check that both forms are taken.
  const char* tiers = R"([{"count":3,"reward":{"reward_type":"plan_days","value":7},"reached":true,"grant_status":"1",
                          "amount":1000,"bounus":500,"bonus":300},{"count":"5","reached":1,"amount":2000,"bounus":null,"bonus":300}])";
  // Gives the same progress and tiers to each type, so that any difference in the result comes
  // from the type alone.
  const auto activity = [&](const char* type) {
    Json a = j(R"({"name":"A","progress":{"invite_count":"4","my_grant_count":1}})");
    a["type"] = type;
    a["progress"]["tiers"] = j(tiers);
    return Activity::fromJson(a);
  };
  const Activity invite = activity("invite_reward");
  EXPECT_EQ(invite.type, ActivityType::inviteReward);
  // Stops the test on a wrong size, since the lines below index into the list.
  ASSERT_EQ(invite.progress.inviteTiers.size(), 2);
  EXPECT_TRUE(invite.progress.rechargeTiers.isEmpty());
  EXPECT_EQ(invite.progress.inviteCount, 4);
  EXPECT_TRUE(invite.progress.inviteTiers[0].reached);
  // The second tier has the number 1 for reached, which does not count as true here; the first has
  // a real boolean.
  EXPECT_FALSE(invite.progress.inviteTiers[1].reached);
  EXPECT_EQ(invite.progress.inviteTiers[0].grantStatus, 1);
  EXPECT_EQ(invite.progress.inviteTiers[0].reward->kind, ActivityRewardKind::planDays);
  EXPECT_EQ(invite.progress.inviteTiers[1].count, 5);

  const Activity recharge = activity("recharge_bonus");
  ASSERT_EQ(recharge.progress.rechargeTiers.size(), 2);
  EXPECT_TRUE(recharge.progress.inviteTiers.isEmpty());
  // bounus comes first: 500 wins over the 300 in bonus. In the second tier bounus is null, so the
  // value falls back to bonus, 300.
  EXPECT_EQ(recharge.progress.rechargeTiers[0].bonus, 500);
  EXPECT_EQ(recharge.progress.rechargeTiers[1].bonus, 300);

  // A type that has no tiers of its own leaves both lists empty, although the reply carried two
  // valid ones.
  const Activity gift = activity("purchase_gift");
  EXPECT_TRUE(gift.progress.inviteTiers.isEmpty());
  EXPECT_TRUE(gift.progress.rechargeTiers.isEmpty());

  // Type names are matched with their case, so Invite_Reward is unknown. A progress that is a list
  // instead of an object gives the defaults rather than a failure.
  const Activity bare = Activity::fromJson(j(R"({"type":"Invite_Reward","progress":[1],"conditions":{"require_paid":1}})"));
  EXPECT_EQ(bare.type, ActivityType::unknown);
  EXPECT_EQ(bare.progress.inviteCount, 0);
  EXPECT_TRUE(bare.conditions);
  EXPECT_FALSE(bare.endedAt);

  // A tier that is no object fails the activity, and with it the list, for any type.
  for (const char* type : {"invite_reward", "recharge_bonus", "purchase_gift"}) {
    SCOPED_TRACE(type);
    // The first activity is valid, and in the second the tier {} is accepted while 7 is not. Both
    // the bad activity and the bad tier are thus at index 1, which the expected path must show at
    // both levels.
    Json list = Json::array({j(R"({"name":"ok"})"), j(R"({"progress":{"tiers":[{},7]}})")});
    list[1]["type"] = type;
    try {
      ApiResponse::records<Activity>(list, &Activity::fromJson);
      // Reached only when no exception came; without it a parser that accepts the bad tier would
      // pass unnoticed.
      ADD_FAILURE();
    } catch (const JsonTypeError& e) {
      EXPECT_EQ(e.where(), "data[1].progress.tiers[1]");
    }
  }
  // An unknown text is tolerated as a type, but a value that is not text is an error.
  EXPECT_THROW(Activity::fromJson(j(R"({"type":1})")), JsonTypeError);
}

TEST(ActivityRecordsTest, RewardValuesTable) {
  // The traffic_gb row counts in units of 1024³ bytes: 1.5 × 1073741824 = 1610612736. Cents drop
  // their fraction, 12.9 to 12, while percentages keep it, 2.5 staying 2.5. A missing or null
  // value gives way to reward_value, and unreadable text becomes 0. An unknown or absent
  // reward_type has the amount 0 even when a value of 5 is given.
  const struct {
    const char* json;
    ActivityRewardKind kind;
    JsonNumber amount;
    bool fallback;
  } cases[] = {
      {R"({"reward_type":"traffic_gb","value":"1.5"})", ActivityRewardKind::trafficBytes, JsonNumber::ofInt(1610612736), false},
      {R"({"reward_type":"balance","reward_value":12.9})", ActivityRewardKind::balanceCents, JsonNumber::ofInt(12), false},
      {R"({"reward_type":"balance_fixed","value":null,"reward_value":"40"})", ActivityRewardKind::balanceCents, JsonNumber::ofInt(40), false},
      {R"({"reward_type":"balance_percent","value":2.5})", ActivityRewardKind::balancePercent, JsonNumber::ofDouble(2.5), false},
      {R"({"reward_type":"traffic_percent","value":"x"})", ActivityRewardKind::trafficPercent, JsonNumber::ofInt(0), false},
      {R"({"reward_type":"traffic","value":1e3})", ActivityRewardKind::trafficBytes, JsonNumber::ofInt(1000), false},
      {R"({"reward_type":"coins","value":5})", ActivityRewardKind::unknown, JsonNumber::ofInt(0), false},
      {R"({"value":5})", ActivityRewardKind::unknown, JsonNumber::ofInt(0), false},
      {R"({"reward_type":"plan_days","value":30,"fallback":{"onetime":{"reward_type":"mystery","value":1}}})",
       ActivityRewardKind::planDays, JsonNumber::ofInt(30), false},
      {R"({"reward_type":"plan_days","value":30,"fallback":{"onetime":{"reward_type":"plan_days","value":"3"}}})",
       ActivityRewardKind::planDays, JsonNumber::ofInt(30), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Json v = j(c.json);
    const auto r = RewardValue::fromJson(&v);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->amount, c.amount);
    // A fallback of an unknown type is dropped, so the mystery row expects none while the
    // plan_days row expects one.
    EXPECT_EQ(bool(r->onetimeFallback), c.fallback);
  }
  // A reward that is not an object simply yields no value; an object whose reward_type is not text
  // throws.
  const Json text = j(R"("balance")");
  EXPECT_FALSE(RewardValue::fromJson(&text));
  const Json bad = j(R"({"reward_type":5})");
  EXPECT_THROW(RewardValue::fromJson(&bad), JsonTypeError);
}

TEST(ActivityRecordsTest, GrantStatusAndWireValues) {
  // Numeric text is accepted and fractions are cut, so 2.7 reads as 2, revoked. Numbers outside
  // the known ones, such as -1 and 7, give unknown instead of failing the row.
  const struct {
    const char* value;
    ActivityGrantStatus status;
  } cases[] = {{"0", ActivityGrantStatus::pending},  {R"("1")", ActivityGrantStatus::granted},
               {"2.7", ActivityGrantStatus::revoked}, {"-1", ActivityGrantStatus::unknown},
               {"7", ActivityGrantStatus::unknown},   {"null", ActivityGrantStatus::unknown},
               {nullptr, ActivityGrantStatus::unknown}, {R"("x")", ActivityGrantStatus::unknown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    Json g = j(R"({"id":5,"activity_name":"Spring","reward_type":"balance","reward_value":"300"})");
    // A null pointer leaves the field out altogether, which is a different case from the JSON null
    // in the table.
    if (c.value) g["status"] = j(c.value);
    const ActivityGrant grant = ActivityGrant::fromJson(g);
    EXPECT_EQ(grant.status, c.status);
    // The reward is read from the grant's own reward_type and reward_value, not from a nested
    // object.
    EXPECT_EQ(grant.reward.amount, JsonNumber::ofInt(300));
  }
  EXPECT_EQ(parseBalanceLogType(QStringLiteral("commission_transfer")), BalanceLogType::commissionTransfer);
  // Wire values are matched with their case, so the capital letter makes this one unknown.
  EXPECT_EQ(parseBalanceLogType(QStringLiteral("Recharge")), BalanceLogType::unknown);
  EXPECT_EQ(parseCommissionLogType(std::nullopt), CommissionLogType::unknown);
  EXPECT_EQ(parseCommissionLogType(QStringLiteral("withdraw_refund")), CommissionLogType::withdrawRefund);
  EXPECT_EQ(enumText(ActivityType::purchaseCashback), "ActivityType.purchaseCashback");
  EXPECT_EQ(wireValue(BalanceLogType::legacyMigrate), "legacy_migrate");
}

TEST(LedgerRecordsTest, RowsOfEachLedger) {
  // The amount keeps its sign when it comes as text, and a null remark becomes empty text. An
  // object in ref_id does not fail the row, whereas a number in ref_type does.
  const BalanceLogEntry b = BalanceLogEntry::fromJson(
      j(R"({"id":1,"type":"order_deduct","amount":"-990","balance_after":10,"ref_id":{"x":1},"remark":null,"created_at":"5"})"));
  EXPECT_EQ(b.type, BalanceLogType::orderDeduct);
  EXPECT_EQ(b.amount, -990);
  EXPECT_EQ(b.remark, "");
  EXPECT_EQ(b.createdAt, 5);
  EXPECT_THROW(BalanceLogEntry::fromJson(j(R"({"ref_type":3})")), JsonTypeError);

  const CommissionLogEntry c = CommissionLogEntry::fromJson(j(R"({"type":"earn","change":120,"ref_id":42,"trade_no":"T9"})"));
  // The numeric reference 42 is turned into text; an empty one counts as absent, as the check two
  // lines down shows.
  EXPECT_EQ(c.refId, "42");
  EXPECT_EQ(c.tradeNo, "T9");
  EXPECT_FALSE(CommissionLogEntry::fromJson(j(R"({"ref_id":""})")).refId);
  EXPECT_THROW(CommissionLogEntry::fromJson(j(R"({"trade_no":1})")), JsonTypeError);

  EXPECT_EQ(InviteRecord::fromJson(j(R"({"invite_code":"  AB12  ","get_amount":"50"})")).inviteCode, "AB12");
  // A numeric code is taken as absent here, while InviteCode below throws for the same kind of
  // value.
  EXPECT_FALSE(InviteRecord::fromJson(j(R"({"invite_code":1234})")).inviteCode);

  const InviteCode code = InviteCode::fromJson(j(R"({"id":2,"code":"XY","reg_count":"3","commission_sum":1.5})"));
  EXPECT_EQ(code.regCount, 3);
  EXPECT_EQ(code.commissionSum, 1);
  EXPECT_THROW(InviteCode::fromJson(j(R"({"code":99})")), JsonTypeError);

  // The figures are told apart by position alone. 2.5 is cut to 2, but the text "1" gives 0, so
  // numeric text is not read here as it is in other records. Positions past the end of a short
  // list give 0.
  const InviteStat three = InviteStat::fromList(j(R"([4, 2.5, "1"])"));
  EXPECT_EQ(three.invited, 4);
  EXPECT_EQ(three.settled, 2);
  EXPECT_EQ(three.pending, 0);
  EXPECT_EQ(three.ratePercent, 0);
  EXPECT_EQ(three.available, 0);
  // The available amount is the fifth element, 990; a sixth one does no harm.
  EXPECT_EQ(InviteStat::fromList(j(R"([1,2,3,20,990,7])")).available, 990);
  EXPECT_EQ(InviteStat::fromList(j(R"({"0":1})")).invited, 0);

  // A rate that is missing, unreadable or a boolean becomes 1.0 rather than 0. Valid rates keep
  // their fraction, unlike the traffic counters below, where 20.5 becomes 20.
  const struct {
    const char* rate;
    double value;
  } rates[] = {{R"("1.5")", 1.5}, {R"("x")", 1.0}, {nullptr, 1.0}, {"2", 2.0}, {"true", 1.0}, {"0.5", 0.5}};
  for (const auto& r : rates) {
    Json row = j(R"({"u":"10","d":20.5,"record_at":100})");
    if (r.rate) row["server_rate"] = j(r.rate);
    const TrafficLogEntry t = TrafficLogEntry::fromJson(row);
    EXPECT_DOUBLE_EQ(t.serverRate, r.value);
    EXPECT_EQ(t.u, 10);
    EXPECT_EQ(t.d, 20);
  }
}

TEST(CheckinStatusTest, FlagsNumbersAndEmpty) {
  const CheckinStatus s = CheckinStatus::fromJson(
      j(R"({"enable":"true","checked_in_today":0,"traffic_min_mb":"100","traffic_max_mb":500.9,"expire_min_minutes":null})"));
  EXPECT_TRUE(s.enable);
  EXPECT_FALSE(s.checkedInToday);
  EXPECT_EQ(s.trafficMinMb, 100);
  EXPECT_EQ(s.trafficMaxMb, 500);
  EXPECT_EQ(s.expireMinMinutes, 0);
  // A reply that is not an object gives a status with the defaults instead of an exception.
  const CheckinStatus empty = CheckinStatus::fromJson(j("[1]"));
  EXPECT_FALSE(empty.enable);
  EXPECT_EQ(empty.trafficMaxMb, 0);
}

TEST(RecordsTest, HugeListsParseWithoutTrouble) {
  Json rows = Json::array();
  // The references are numbers, so each row also goes through the conversion to text; the last
  // one, 19999, must come out as "19999".
  for (int i = 0; i < 20000; ++i) rows.push_back({{"type", "earn"}, {"change", i}, {"ref_id", i}});
  const auto list = ApiResponse::records<CommissionLogEntry>(rows, &CommissionLogEntry::fromJson);
  // last() needs a list that is not empty, so a wrong size has to end the test here.
  ASSERT_EQ(list.size(), 20000);
  EXPECT_EQ(list.last().refId, "19999");
}
