// The rules of the plans tab, the top-up and the gift cards, as tables: which periods a plan
// offers and which comes first, the savings badge, the figures and chips of a card, the
// current plan's place and badges, the help's questions, the top-up's bonus arithmetic in
// whole cents, and the gift-card code and reward rules. Replies of the wrong shape fall back.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/service/models/giftcard_reward.h"
#include "app/service/models/plan.h"
#include "app/store/giftcard_sheet.h"
#include "app/store/plan_card_model.h"
#include "app/store/plan_card_view.h"
#include "app/store/plan_prices.h"
#include "app/store/plans_help.h"
#include "app/store/plans_page.h"
#include "app/store/top_up_dialog.h"

using namespace vosk;

namespace {

// Builds plans through the same parser that reads replies, so the tables below can state a plan as
// JSON and cover missing or odd fields too.
Plan plan(const Json& json) { return Plan::fromJson(json); }

// Keeps the map's own iteration order, so a comparison with the expected list checks the order of
// the periods and not just which ones are there.
QStringList periodNames(const PriceMap& map) {
  QStringList names;
  for (const auto& entry : map) names << enumValueName(entry.first);
  return names;
}

// Each figure as "value unit|value key n|label key".
QStringList statTexts(const QVariantList& items) {
  QStringList out;
  for (const QVariant& v : items) {
    const QVariantMap m = v.toMap();
    // trimmed() strips only the ends. A figure with a value and a unit key but no unit therefore
    // keeps two spaces in the middle, as in "3  plans.stat.concurrent_unit", and a figure without
    // a value starts with the bar, as in "|plans.stat.months 1|plans.stat.validity".
    out << (m["value"].toString() + " " + m["unit"].toString() + " " + m["unitKey"].toString()).trimmed() + "|" +
               (m["valueKey"].toString() + " " + m["n"].toString()).trimmed() + "|" + m["labelKey"].toString();
  }
  return out;
}

// Every value of one card as the plan list's delegate reads it.
QVariantMap cardOf(const Plan& plan, const PlanViewer& viewer) {
  // Goes through a real model with a single row and asks for each role by name, so a role that is
  // declared but not filled shows up as an invalid value in the card.
  PlanCardModel model;
  model.setPlans({plan}, viewer);
  QVariantMap card;
  for (const QByteArray& name : model.roleNames()) card.insert(QString::fromLatin1(name), model.value(0, name));
  return card;
}

}  // namespace

// The year comes first whenever it is priced; otherwise the earliest period in the map's order
// does, so month wins over forever and twoYear over forever. With nothing priced the choice still
// falls back to month, which keeps defaultPeriod usable on an empty map. A price sent as numeric
// text counts ("1500"), while text that is no number drops its period.
TEST(PlanPricesRules, PeriodsOfferedAndTheFirstChoice) {
  struct Case {
    const char* prices;
    QStringList periods;
    const char* first;
  } cases[] = {
      {R"({})", {}, "month"},
      {R"({"month_price":0,"year_price":null,"onetime_price":-5})", {}, "month"},  // absent, 0 and negative
      {R"({"month_price":1000,"onetime_price":5000})", {"month", "forever"}, "month"},
      {R"({"quarter_price":2950,"year_price":10000,"onetime_price":5000})", {"quarter", "year", "forever"}, "year"},
      {R"({"two_year_price":1,"onetime_price":2})", {"twoYear", "forever"}, "twoYear"},
      {R"({"onetime_price":29900})", {"forever"}, "forever"},
      {R"({"month_price":"1500","half_year_price":"abc","three_year_price":7})", {"month", "threeYear"}, "month"},
  };
  for (const Case& c : cases) {
    const PriceMap map = PlanPrices::byPeriod(plan(Json::parse(c.prices)));
    EXPECT_EQ(periodNames(map), c.periods) << c.prices;
    EXPECT_EQ(enumValueName(PlanPrices::defaultPeriod(map)), QString(c.first)) << c.prices;
  }
}

// The base is the shortest priced period, scaled up to the length of the one asked about. With
// 1000 a month, a year would cost 12000; at 10000 it saves 2000 ÷ 12000 = 16.67 %, shown as 17. A
// saving of exactly 2 % or less gives no badge, while 100 ÷ 3000 = 3.33 % does. A one-time price
// has no length to compare, so it gets none even at a tenth of the monthly price.
TEST(PlanPricesRules, SavingsAgainstTheShortestPeriod) {
  struct Case {
    const char* prices;
    PeriodKey period;
    // Empty means no badge at all, which the table keeps apart from a percentage of zero.
    std::optional<int> pct;
  } cases[] = {
      {R"({"month_price":1000,"year_price":10000})", PeriodKey::year, 17},
      {R"({"month_price":1000,"year_price":10000})", PeriodKey::month, std::nullopt},  // the base
      {R"({"month_price":1000,"quarter_price":2950})", PeriodKey::quarter, std::nullopt},  // 1.67 %
      {R"({"month_price":1000,"quarter_price":2900})", PeriodKey::quarter, 3},
      {R"({"quarter_price":3000,"year_price":10000})", PeriodKey::year, 17},  // quarter is the base
      {R"({"month_price":1000,"year_price":14000})", PeriodKey::year, std::nullopt},  // dearer
      {R"({"month_price":1000,"onetime_price":100})", PeriodKey::forever_, std::nullopt},
      {R"({"year_price":10000})", PeriodKey::year, std::nullopt},  // one period alone
      {R"({"month_price":1000,"year_price":10000})", PeriodKey::quarter, std::nullopt},  // not priced
      // Exactly 7.5 %: floating point makes it 7.4999…; exact arithmetic rounds it up.
      {R"({"month_price":2000,"half_year_price":11100})", PeriodKey::halfYear, 8},
      {R"({"month_price":1000,"quarter_price":2940})", PeriodKey::quarter, std::nullopt},  // exactly 2 %
  };
  for (const Case& c : cases) {
    const PriceMap map = PlanPrices::byPeriod(plan(Json::parse(c.prices)));
    EXPECT_EQ(PlanPrices::savingPercent(map, c.period), c.pct) << c.prices << " " << enumValueName(c.period).toStdString();
  }
}

// Traffic is given in GB and turns into TB when it divides evenly: 2048 reads as 2 TB, while 1536
// stays in GB. A missing traffic figure reads as ∞ and a device limit of 0 as unlimited. The
// one-time period changes the traffic label from monthly to total, and its validity reads "never"
// on a pack but "forever" on a membership. A membership leaves out a discount or rebate that is
// zero or absent, so the last case keeps only its validity.
TEST(PlanCardRules, FiguresOfPacksAndMemberships) {
  struct Case {
    const char* json;
    PeriodKey period;
    QStringList stats;
  } cases[] = {
      {R"({"transfer_enable":2048,"device_limit":3})", PeriodKey::month,
       {"2 TB||plans.stat.traffic_monthly", "3  plans.stat.concurrent_unit||plans.stat.concurrent",
        "|plans.stat.months 1|plans.stat.validity"}},
      {R"({"transfer_enable":1536,"device_limit":0})", PeriodKey::forever_,
       {"1536 GB||plans.stat.traffic_total", "|plans.stat.unlimited_devices|plans.stat.concurrent",
        "|plans.stat.never|plans.stat.validity"}},
      {R"({"device_limit":2})", PeriodKey::year,
       {"∞||plans.stat.traffic_monthly", "2  plans.stat.concurrent_unit||plans.stat.concurrent",
        "|plans.stat.months 12|plans.stat.validity"}},
      {R"({"plan_type":1,"promoter_discount":10,"promoter_commission_rate":20})", PeriodKey::forever_,
       {"10 %||plans.stat.discount", "20 %||plans.stat.rebate", "|plans.stat.forever|plans.stat.validity"}},
      {R"({"plan_type":1,"promoter_discount":0})", PeriodKey::threeYear, {"|plans.stat.months 36|plans.stat.validity"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(statTexts(PlanCardView::stats(plan(Json::parse(c.json)), c.period)), c.stats) << c.json;
}

TEST(PlanCardRules, BadgesChipsAndTheBuyBarByViewer) {
  // content is itself JSON text held in a string, hence the escaped quotes: it is parsed a second
  // time to find the highlight, the tagline and the features.
  const Plan pack = plan(Json::parse(R"({"id":4,"renew":0,"transfer_enable":0,"month_price":1000,"year_price":10000,
      "content":"{\"highlight\":true,\"tagline\":\"t\",\"features\":[{\"icon\":\"bolt\",\"text\":\"Fast\"},{\"icon\":\"nope\",\"text\":\"x\"}]}"})"));
  const Plan member = plan(Json::parse(R"({"id":8,"plan_type":1,"promoter_discount":20,"promoter_commission_rate":30,
      "onetime_price":49900,"content":"{\"highlight\":true}"})"));
  struct Case {
    const char* name;
    const Plan* plan;
    // Holds the viewer's current pack, the current membership and whether savings are shown, in
    // that order. Pack and membership are matched separately: a viewer with pack 4 and membership
    // 5 owns the pack in this table but not the membership with id 8.
    PlanViewer viewer;
    // Being current outranks the other badges. Both plans are highlighted, yet hot disappears on
    // the viewer's own plan, and so does the membership badge. The note that a pack cannot be
    // renewed works the other way round: renew is 0 in both pack cases, but only the owner is
    // told.
    bool current, membershipBadge, hot, notRenewable;
    // Depends on the kind of plan alone, so it is filled in even when the plan is not the
    // viewer's.
    QString currentKey;
  } cases[] = {
      {"someone else's pack", &pack, {qint64(2), qint64(5), true}, false, false, true, false, "plans.badge.current"},
      {"own pack, not renewable", &pack, {qint64(4), std::nullopt, true}, true, false, false, true, "plans.badge.current"},
      {"membership of another", &member, {qint64(4), qint64(5), false}, false, true, true, false, "plans.badge.current_membership"},
      {"own membership", &member, {qint64(4), qint64(8), false}, true, false, false, false, "plans.badge.current_membership"},
  };
  for (const Case& c : cases) {
    const QVariantMap card = cardOf(*c.plan, c.viewer);
    EXPECT_EQ(card["current"].toBool(), c.current) << c.name;
    EXPECT_EQ(card["membershipBadge"].toBool(), c.membershipBadge) << c.name;
    EXPECT_EQ(card["hot"].toBool(), c.hot) << c.name;
    EXPECT_EQ(card["notRenewable"].toBool(), c.notRenewable) << c.name;
    EXPECT_EQ(card["currentKey"].toString(), c.currentKey) << c.name;
  }
  const QVariantMap packCard = cardOf(pack, {std::nullopt, std::nullopt, true});
  // Of the pack's fields only the traffic of 0 becomes a chip here, and it reads as unlimited.
  const QVariantList chips = packCard["chips"].toList();
  ASSERT_EQ(chips.size(), 1);
  EXPECT_EQ(chips[0].toMap()["key"], "plans.stat.unlimited");
  EXPECT_EQ(packCard["fromPrice"].toLongLong(), 1000);
  EXPECT_EQ(packCard["defaultPeriod"].toInt(), int(PeriodKey::year));
  const QVariantList periods = packCard["periods"].toList();
  // The month is the base of the comparison and has no saving of its own. In the card -1 stands
  // for "no badge", where savingPercent returns an empty optional.
  EXPECT_EQ(periods[0].toMap()["save"].toInt(), -1);
  EXPECT_EQ(periods[1].toMap()["save"].toInt(), 17);
  const QVariantList features = packCard["features"].toList();
  EXPECT_EQ(features[0].toMap()["icon"], PlanCardView::featureIcon("bolt"));
  EXPECT_EQ(features[1].toMap()["icon"], PlanCardView::featureIcon(""));  // the check outline
  // Savings off: no badge anywhere.
  const QVariantMap quiet = cardOf(pack, {std::nullopt, std::nullopt, false});
  EXPECT_EQ(quiet["periods"].toList()[1].toMap()["save"].toInt(), -1);

  // An empty viewer owns nothing, so the chips show the membership as a newcomer sees it, with the
  // discount before the rebate.
  const QVariantMap memberCard = cardOf(member, {});
  QStringList memberChips;
  for (const QVariant& chip : memberCard["chips"].toList()) memberChips << chip.toMap()["key"].toString() + " " + chip.toMap()["text"].toString();
  EXPECT_EQ(memberChips, (QStringList{"plans.membership.discount 20%", "plans.membership.rebate 30%"}));
  // A membership sold only at a one-time price carries -1 here instead of 49900, unlike the pack
  // above with its several periods.
  EXPECT_EQ(memberCard["fromPrice"].toLongLong(), -1);

  // A plan without any price draws nothing.
  EXPECT_FALSE(cardOf(plan(Json::parse(R"({"id":9,"month_price":0})")), {})["drawn"].toBool());
}

TEST(PlansPageRules, TheCurrentPlanComesFirst) {
  QList<Plan> packs;
  for (qint64 id : {1, 2, 3, 4}) packs << plan(Json{{"id", id}});
  const auto ids = [](const QList<Plan>& list) {
    QList<qint64> out;
    for (const Plan& p : list) out << p.id;
    return out;
  };
  // Only the current plan moves; the others keep their relative order. An id that is not in the
  // list, or no id, leaves the list as it was.
  EXPECT_EQ(ids(PlansPage::currentPlanFirst(packs, 3)), (QList<qint64>{3, 1, 2, 4}));
  EXPECT_EQ(ids(PlansPage::currentPlanFirst(packs, 1)), (QList<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(ids(PlansPage::currentPlanFirst(packs, 9)), (QList<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(ids(PlansPage::currentPlanFirst(packs, std::nullopt)), (QList<qint64>{1, 2, 3, 4}));
}

// A list rebuilt with the same plans in the same order updates its rows (its cards stay, with
// what the user chose on them); any other list replaces them. Either way the rows show the new
// values.
TEST(PlanCardListRules, SamePlansUpdateInPlaceOthersReplaceTheRows) {
  // The two prices put the year last among the periods with a saving of 17 %, which the row check
  // below relies on.
  const auto plans = [](std::initializer_list<qint64> ids) {
    QList<Plan> out;
    for (qint64 id : ids) out << plan(Json{{"id", id}, {"month_price", 1000}, {"year_price", 10000}});
    return out;
  };
  struct Case {
    const char* name;
    QList<Plan> next;
    bool replaced;
  } cases[] = {
      {"same plans", plans({1, 2, 3}), false},
      {"another order", plans({2, 1, 3}), true},
      {"one more", plans({1, 2, 3, 4}), true},
      {"one less", plans({1, 2}), true},
      {"none", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanCardModel model;
    // The first viewer owns none of the plans and has savings off; the second owns plan 1 and has
    // them on. Rows left stale after the second call would therefore fail even where the plans
    // themselves are the same.
    model.setPlans(plans({1, 2, 3}), {qint64(9), std::nullopt, false});
    // The spies are created after the first setPlans, so the signals of that first filling are not
    // counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy updated(&model, &QAbstractItemModel::dataChanged);
    model.setPlans(c.next, {qint64(1), std::nullopt, true});
    EXPECT_EQ(reset.size(), c.replaced ? 1 : 0);
    // An update in place is announced once for the whole list, not once for each row.
    EXPECT_EQ(updated.size(), c.replaced ? 0 : 1);
    ASSERT_EQ(model.count(), c.next.size());
    // Checks go by the position in the new list. With the order 2, 1, 3 the current plan must be
    // found in row 1. The empty list skips the loop and rests on the count alone.
    for (int row = 0; row < model.count(); ++row) {
      EXPECT_EQ(model.value(row, "id").toLongLong(), c.next[row].id);
      EXPECT_EQ(model.value(row, "current").toBool(), c.next[row].id == 1);
      EXPECT_EQ(model.value(row, "periods").toList().last().toMap()["save"].toInt(), 17);  // savings now on
    }
  }
  PlanCardModel model;
  model.setPlans(plans({1}), {});
  // A role that does not exist and a row past the end both give an invalid value instead of
  // touching the list out of range.
  EXPECT_FALSE(model.value(0, "nope").isValid());
  EXPECT_FALSE(model.value(1, "id").isValid());
  EXPECT_TRUE(model.contains(1));
  EXPECT_FALSE(model.contains(2));
}

TEST(PlansHelpRules, QuestionsByChannelAndSite) {
  const auto questions = [](const QVariantList& items) {
    QStringList out;
    for (const QVariant& v : items) out << v.toMap()["q"].toString() + "=" + v.toMap()["a"].toString();
    return out;
  };
  // The first flag selects the store wording and outranks the rest: with all four set, questions 2
  // and 4 take their store answers, question 5 is left out and a store question closes the list.
  // Without it, the other flags choose between the answers on renewal and surplus, and question 5
  // appears only when they are set.
  EXPECT_EQ(questions(PlansHelp::items(true, true, true, true)),
            (QStringList{"plans.help.q1=plans.help.a1", "plans.help.q2=plans.help.a2.store", "plans.help.q3=plans.help.a3",
                         "plans.help.q4=plans.help.a4.store", "plans.help.q6.store=plans.help.a6.store"}));
  EXPECT_EQ(questions(PlansHelp::items(false, false, false, false)),
            (QStringList{"plans.help.q1=plans.help.a1", "plans.help.q2=plans.help.a2.noRenewReset", "plans.help.q3=plans.help.a3",
                         "plans.help.q4=plans.help.a4.noSurplus"}));
  EXPECT_EQ(questions(PlansHelp::items(false, true, true, true)),
            (QStringList{"plans.help.q1=plans.help.a1", "plans.help.q2=plans.help.a2.renewReset", "plans.help.q3=plans.help.a3",
                         "plans.help.q4=plans.help.a4.surplus", "plans.help.q5=plans.help.a5"}));
}

TEST(TopUpRules, AmountsAreCheckedBeforeTheyBecomeCents) {
  struct Case {
    // Typed in whole currency units, so " 50 " becomes 5000 cents once the spaces are trimmed.
    // Fractions are refused, not rounded.
    const char* text;
    std::optional<qint64> cents;
    // Set only for a number that was read but lies above 99999. Empty, malformed, zero and
    // negative input leaves both results unset, so a caller can tell "too much" from "not an
    // amount". The limit has to be tested before the multiplication by 100, since the 18-digit
    // case would no longer fit in 64 bits afterwards.
    bool tooLarge;
  } cases[] = {
      {"", std::nullopt, false},
      {"   ", std::nullopt, false},
      {"0", std::nullopt, false},
      {"-5", std::nullopt, false},
      {"12.5", std::nullopt, false},
      {"abc", std::nullopt, false},
      {" 50 ", 5000, false},
      {"99999", 9999900, false},
      {"100000", std::nullopt, true},
      {"123456789012345678", std::nullopt, true},    // 18 digits: ×100 would overflow
      {"9223372036854775807", std::nullopt, true},   // the largest 64-bit number
      {"99999999999999999999", std::nullopt, false},  // beyond 64 bits: not a number
  };
  for (const Case& c : cases) {
    const TopUpDialog::Amount amount = TopUpDialog::parseAmount(c.text);
    EXPECT_EQ(amount.cents, c.cents) << c.text;
    EXPECT_EQ(amount.tooLarge, c.tooLarge) << c.text;
  }
}

TEST(TopUpRules, TiersAndBonusInWholeCents) {
  // The bonus is accepted under both spellings of its key, and an amount may arrive as text. The
  // last tier has no "linear" and counts as linear.
  const QList<DepositTier> tiers = {DepositTier::fromJson(Json::parse(R"({"amount":2000,"bounus":0,"linear":false})")),
                                    DepositTier::fromJson(Json::parse(R"({"amount":5000,"bonus":250,"linear":false})")),
                                    DepositTier::fromJson(Json::parse(R"({"amount":10000,"bounus":800,"linear":true})")),
                                    DepositTier::fromJson(Json::parse(R"({"amount":"100","bounus":29})"))};  // linear when absent
  struct Case {
    qint64 cents;
    // The highest tier that the amount reaches, so 7000 falls to the tier of 5000. Empty when the
    // amount is below the lowest tier.
    std::optional<qint64> tierAmount;
    // A fixed tier pays its bonus unchanged, 250 for 7000 just as for 5000; a linear one scales it
    // with the amount paid.
    qint64 bonus;
    // Relative to what is paid, not to the tier's amount: 250 ÷ 7000 gives 4, although the same
    // tier is worth 5 % at 5000.
    int pct;
  } cases[] = {
      {1000, std::nullopt, 0, 0},
      {2000, 2000, 0, 0},
      {7000, 5000, 250, 4},        // 3.57 % rounds to 4
      {12345, 10000, 987, 8},      // 12345 × 800 ÷ 10000 = 987.6, truncated
  };
  // Leaves out the tier of 100 cents, so that 1000 cents lies below every tier in the list.
  const std::optional<QList<DepositTier>> sorted = tiers.mid(0, 3);
  for (const Case& c : cases) {
    const auto tier = TopUpDialog::tierFor(sorted, c.cents);
    // The assertion comes first because the lines below dereference both optionals. Once it holds,
    // an empty tier means an empty expectation, and the case is done.
    ASSERT_EQ(tier.has_value(), c.tierAmount.has_value()) << c.cents;
    if (!tier) continue;
    EXPECT_EQ(tier->amount, *c.tierAmount) << c.cents;
    EXPECT_EQ(TopUpDialog::bonusCents(*tier, c.cents), c.bonus) << c.cents;
    EXPECT_EQ(TopUpDialog::bonusPercent(*tier, c.cents), c.pct) << c.cents;
  }
  // 0.29 × 100 is 28.999… in floating point; whole cents give the 29 the tier promises.
  EXPECT_EQ(TopUpDialog::bonusCents(tiers[3], 100), 29);
  EXPECT_EQ(TopUpDialog::bonusPercent(tiers[3], 100), 29);
  // Takes the rate from the tier alone, without an amount paid: 29 ÷ 100 is 29 % and 800 ÷ 10000
  // is 8 %.
  EXPECT_EQ(TopUpDialog::ladderPercent(tiers[3]), 29);
  EXPECT_EQ(TopUpDialog::ladderPercent(tiers[2]), 8);
  // Nothing paid gives 0 % rather than a division by zero.
  EXPECT_EQ(TopUpDialog::bonusPercent(tiers[2], 0), 0);
  // A missing tier list and an empty one behave alike: no tier applies.
  EXPECT_FALSE(TopUpDialog::tierFor(std::nullopt, 5000));
  EXPECT_FALSE(TopUpDialog::tierFor(QList<DepositTier>{}, 5000));
  // A bonus that makes no sense at all (a zero tier amount) gives nothing rather than a fault.
  EXPECT_EQ(TopUpDialog::bonusCents(DepositTier{0, 500, true}, 5000), 0);
}

// Hyphens and spaces are dropped wherever they stand, and upper and lower case are kept as typed.
// What remains must be 1 to 64 ASCII letters or digits: 65 characters, an underscore or an umlaut
// refuse the whole code, and "---" is refused because nothing is left of it.
TEST(GiftcardRules, CodesAsTypedAndAsPrinted) {
  struct Case {
    QString typed;
    std::optional<QString> sent;
  } cases[] = {
      {"ABCD1234EFGH5678", QString("ABCD1234EFGH5678")},
      {"ABCD-1234-EFGH-5678", QString("ABCD1234EFGH5678")},  // the hint's printed form
      {" abcd 1234 ", QString("abcd1234")},
      {QString(64, 'a'), QString(64, 'a')},
      {QString(65, 'a'), std::nullopt},
      {"ABC_123", std::nullopt},
      {"ÄBC123", std::nullopt},
      {"---", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GiftcardSheet::normalized(c.typed), c.sent) << c.typed.toStdString();
}

// A data object replaces the top level completely. With type 4 in data and value 9 outside, the
// value is 0, because the two levels are not mixed. If data is anything but an object, the top
// level is read. Fractions are cut off (50.9 gives 50), and an unlisted type becomes unknown but
// keeps its value. Numbers sent as text do not count here, unlike plan prices.
TEST(GiftcardRules, TheRewardIsReadFromDataOrTheTopLevel) {
  struct Case {
    const char* reply;
    GiftcardKind kind;
    qint64 value;
  } cases[] = {
      {R"({"type":1,"value":500})", GiftcardKind::balance, 500},
      {R"({"data":{"type":2,"value":30}})", GiftcardKind::expireDays, 30},
      {R"({"data":true,"type":3,"value":50.9})", GiftcardKind::trafficGB, 50},  // data not an object
      {R"({"data":{"type":4},"type":1,"value":9})", GiftcardKind::trafficReset, 0},  // data wins
      {R"({"type":5,"value":0})", GiftcardKind::plan, 0},
      {R"({"type":7,"value":1})", GiftcardKind::unknown, 1},
      {R"({"type":"1","value":"500"})", GiftcardKind::unknown, 0},
      {R"({})", GiftcardKind::unknown, 0},
      {R"([1,2])", GiftcardKind::unknown, 0},
      {R"({"type":1e300,"value":-1e300})", GiftcardKind::unknown, 0},
  };
  for (const Case& c : cases) {
    // Must cope with replies that are not objects at all, and with numbers such as 1e300 that no
    // 64-bit integer can hold; both end as unknown with 0.
    const GiftcardReward reward = GiftcardReward::fromReply(Json::parse(c.reply));
    EXPECT_EQ(reward.kind, c.kind) << c.reply;
    EXPECT_EQ(reward.value, c.value) << c.reply;
  }
}

TEST(GiftcardRules, TheRewardRowByKind) {
  struct Case {
    GiftcardKind kind;
    qint64 value;
    const char* label;
    // A fixed text shown in place of a number. A plan with value 0 uses it to say the plan does
    // not expire, while 30 leaves it empty and shows days instead.
    const char* valueKey;
    // Tells the row that its value is a count of days. The value then stays a bare "30", with no
    // unit in the string, whereas traffic carries its own "+50 GB".
    bool days;
    bool accent;
  } cases[] = {
      {GiftcardKind::expireDays, 30, "plans.redeem.reward.expire", "", true, true},
      {GiftcardKind::trafficGB, 50, "plans.redeem.reward.traffic", "", false, false},
      {GiftcardKind::trafficReset, 0, "plans.redeem.reward.reset", "plans.redeem.reward.resetDone", false, false},
      {GiftcardKind::plan, 0, "plans.redeem.reward.plan", "plans.redeem.reward.planForever", false, true},
      {GiftcardKind::plan, 30, "plans.redeem.reward.plan", "", true, true},
      {GiftcardKind::unknown, 7, "plans.redeem.reward.generic", "", false, false},
  };
  for (const Case& c : cases) {
    const QVariantMap row = GiftcardSheet::rewardRow({c.kind, c.value});
    EXPECT_EQ(row["labelKey"].toString(), c.label) << c.label;
    EXPECT_EQ(row["valueKey"].toString(), c.valueKey) << c.label;
    EXPECT_EQ(row["days"].toBool(), c.days) << c.label;
    EXPECT_EQ(row["accent"].toBool(), c.accent) << c.label;
  }
  EXPECT_EQ(GiftcardSheet::rewardRow({GiftcardKind::plan, 30})["value"], "30");
  EXPECT_EQ(GiftcardSheet::rewardRow({GiftcardKind::trafficGB, 50})["value"], "+50 GB");
  // Only the sign is checked for a balance; how the amount itself is written is left open.
  EXPECT_TRUE(GiftcardSheet::rewardRow({GiftcardKind::balance, 500})["value"].toString().startsWith("+"));
  // An unknown kind shows no figure even though the reply had one, since the meaning of 7 cannot
  // be known.
  EXPECT_EQ(GiftcardSheet::rewardRow({GiftcardKind::unknown, 7})["value"], "");
}
