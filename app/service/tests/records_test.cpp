// The reply records and the lenient reading rules they share: wrong types, missing keys, nulls
// and numeric texts give each field's fallback; a text field of another type fails the record.
#include "app/foundation/state_error.h"
#include "app/service/models/api_response.h"
#include "app/service/models/device.h"
#include "app/service/models/event_message.h"
#include "app/service/models/format_error.h"
#include "app/service/models/json_read.h"
#include "app/service/models/json_type_error.h"
#include "app/service/models/list_page.h"
#include "app/service/models/node_list_result.h"
#include "app/service/models/notice.h"
#include "app/service/models/order.h"
#include "app/service/models/plan.h"
#include "app/service/models/site_config.h"
#include "app/service/models/subscription.h"
#include "app/service/models/ticket.h"
#include "app/service/models/user_info.h"
#include "app/service/models/user_stats.h"

#include <gtest/gtest.h>

using namespace vosk;

namespace {

// Lets the tables and cases hold their inputs as JSON text. It must not be handed a null pointer,
// so loops whose rows may have no value test for that before calling it.
Json j(const char* text) { return Json::parse(text); }

// One input read through both integer readers: `num` is what asNum gives and `asInt` what asInt
// gives, so a row such as "true" shows no integer in the first and 0 in the second.
struct IntCase {
  const char* value;  // JSON text of the value; nullptr: the key is missing
  std::optional<qint64> num;
  qint64 asInt;
};

}  // namespace

// A JSON number loses its fraction toward zero, so 1.9 gives 1 and -1.9 gives -1. Text must be a
// whole decimal integer with nothing around it: "12" is read, but "12.5", " 7" and "0x10" are not.
// Too large a number is held at INT64_MAX, whereas digit text that is too long gives no integer at
// all.
TEST(JsonReadTest, IntegerRulesTable) {
  const IntCase cases[] = {
      {nullptr, std::nullopt, 0},
      {"null", std::nullopt, 0},
      {"7", 7, 7},
      {"-7", -7, -7},
      {"1.9", 1, 1},
      {"-1.9", -1, -1},
      {R"("12")", 12, 12},
      {R"("-3")", -3, -3},
      {R"("12.5")", std::nullopt, 0},
      {R"(" 7")", std::nullopt, 0},
      {R"("7 ")", std::nullopt, 0},
      {R"("")", std::nullopt, 0},
      {R"("0x10")", std::nullopt, 0},
      {R"("99999999999999999999999")", std::nullopt, 0},
      {"true", std::nullopt, 0},
      {"[1]", std::nullopt, 0},
      {R"({"a":1})", std::nullopt, 0},
      {"18446744073709551615", INT64_MAX, INT64_MAX},
      {"1e300", INT64_MAX, INT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    Json object = Json::object();
    // Adding the key only for a non-null row keeps two cases apart: a missing key and a key whose
    // value is JSON null.
    if (c.value) object["k"] = j(c.value);
    EXPECT_EQ(JsonRead::asNum(object, "k"), c.num);
    EXPECT_EQ(JsonRead::asInt(object, "k"), c.asInt);
  }
}

// The two readers differ in how much they accept. asFlag takes non-zero numbers and the texts "1",
// "TRUE" and "True", while isTrueOrOne takes just true and a number equal to 1. So 2, -1 and "1"
// are set for the first and unset for the second; "yes" and " 1" are unset for both.
TEST(JsonReadTest, FlagAndTrueOrOneTable) {
  const struct {
    const char* value;
    bool flag;
    bool trueOrOne;
  } cases[] = {
      {nullptr, false, false},  {"null", false, false},      {"true", true, true},       {"false", false, false},
      {"1", true, true},        {"1.0", true, true},         {"2", true, false},         {"0", false, false},
      {"0.0", false, false},    {"-1", true, false},         {R"("1")", true, false},    {R"("TRUE")", true, false},
      {R"("True")", true, false}, {R"("yes")", false, false}, {R"(" 1")", false, false}, {R"({})", false, false},
      {"[true]", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    Json object = Json::object();
    if (c.value) object["k"] = j(c.value);
    EXPECT_EQ(JsonRead::asFlag(object, "k"), c.flag);
    EXPECT_EQ(JsonRead::isTrueOrOne(object, "k"), c.trueOrOne);
  }
}

// Null and a missing key are both plain absence for a text field, and the caller's fallback
// applies. A value of another type is an error instead, so that it can't pass unnoticed as the
// fallback.
TEST(JsonReadTest, TextRulesFailOnlyForOtherTypes) {
  const Json o = j(R"({"s":"x","n":null,"num":5,"b":false,"o":{},"a":[]})");
  EXPECT_EQ(JsonRead::text(o, "s"), "x");
  EXPECT_EQ(JsonRead::text(o, "n", "dflt"), "dflt");
  EXPECT_EQ(JsonRead::text(o, "missing", "dflt"), "dflt");
  EXPECT_FALSE(JsonRead::optText(o, "n"));
  for (const char* key : {"num", "b", "o", "a"}) {
    SCOPED_TRACE(key);
    // A try block is used rather than EXPECT_THROW because the error's content matters too:
    // where() must carry the offending key. ADD_FAILURE is reached only if nothing was thrown.
    try {
      JsonRead::optText(o, key);
      ADD_FAILURE() << "no type error";
    } catch (const JsonTypeError& e) {
      EXPECT_EQ(e.where(), QString::fromLatin1(key));
    }
  }
  // The object reader doesn't throw for a wrong type; it returns nothing. An empty object still
  // counts as present.
  EXPECT_TRUE(JsonRead::object(o, "o"));
  EXPECT_FALSE(JsonRead::object(o, "a"));
  EXPECT_FALSE(JsonRead::object(o, "n"));
}

// These readers take the result of find instead of an object and key, and none of the wrong types
// tried here makes them throw.
TEST(JsonReadTest, LenientTextAndNumberRules) {
  const Json o = j(R"({"e":"","s":"ab","n":42,"d":1.5,"t":" 1.5 ","i":" 12 ","x":"x","nul":null,"pad":"  code  "})");
  EXPECT_FALSE(JsonRead::asNonEmptyText(JsonRead::find(o, "e")));
  EXPECT_FALSE(JsonRead::asNonEmptyText(JsonRead::find(o, "n")));
  EXPECT_EQ(JsonRead::asNonEmptyText(JsonRead::find(o, "s")), "ab");
  EXPECT_EQ(JsonRead::asIntLenient(JsonRead::find(o, "d")), 1);
  EXPECT_FALSE(JsonRead::asIntLenient(JsonRead::find(o, "nul")));
  // Unlike asNum, this reader ignores spaces around numeric text and keeps the fraction: " 1.5 "
  // gives the double 1.5 and " 12 " the integer 12. Text that isn't a number becomes integer 0.
  EXPECT_EQ(JsonRead::asNumOrZero(JsonRead::find(o, "t")), JsonNumber::ofDouble(1.5));
  EXPECT_EQ(JsonRead::asNumOrZero(JsonRead::find(o, "i")), JsonNumber::ofInt(12));
  EXPECT_EQ(JsonRead::asNumOrZero(JsonRead::find(o, "x")), JsonNumber::ofInt(0));
  EXPECT_EQ(JsonRead::asNumOrZero(JsonRead::find(o, "d")), JsonNumber::ofDouble(1.5));
  // A reference may arrive as a number, so 42 becomes "42". Empty text and null both mean there is
  // no reference.
  EXPECT_EQ(JsonRead::asRefText(JsonRead::find(o, "n")), "42");
  EXPECT_FALSE(JsonRead::asRefText(JsonRead::find(o, "e")));
  EXPECT_FALSE(JsonRead::asRefText(JsonRead::find(o, "nul")));
  // Trimming applies to text alone; a number isn't converted here, in contrast to asRefText.
  EXPECT_EQ(JsonRead::asTrimmedText(JsonRead::find(o, "pad")), "code");
  EXPECT_FALSE(JsonRead::asTrimmedText(JsonRead::find(o, "n")));
}

// Numeric fields accept digit text and cut fractions, so a subscription survives loosely typed
// numbers, but a text field such as the token fails the whole record when its type is wrong.
TEST(SubscriptionTest, LenientFieldsAndStrictTexts) {
  const Subscription s = Subscription::fromJson(
      j(R"({"plan_id":"12","u":1.9,"d":"3","transfer_enable":null,"plan":{"name":"Pro","reset_price":"0","renew":1},
            "reset_day":0,"nodes_version":"v7","store_subscription":{"sku":"a"},"allow_new_period":"1"})"));
  EXPECT_EQ(s.planId, 12);
  EXPECT_EQ(s.u, 1);
  EXPECT_EQ(s.d, 3);
  EXPECT_EQ(s.transferEnable, 0);
  EXPECT_FALSE(s.hasExpiry());
  // Usage is 1 + 3 = 4 against an allowance of 0, and the result is 0, not -4.
  EXPECT_EQ(s.remainingBytes(), 0);
  ASSERT_TRUE(s.plan);
  EXPECT_EQ(s.plan->name, "Pro");
  // A reset price of 0, given here as text, doesn't count as an offer.
  EXPECT_FALSE(s.plan->offersReset());
  EXPECT_EQ(s.resetDay, 0);
  EXPECT_EQ(s.nodesVersion, "v7");
  EXPECT_EQ((*s.storeSubscription)["sku"], "a");
  EXPECT_EQ(s.allowNewPeriod, 1);

  EXPECT_THROW(Subscription::fromJson(j(R"({"token":123})")), JsonTypeError);
  EXPECT_NO_THROW(Subscription::fromJson(j(R"({"token":null})")));
  // A plan that isn't an object is dropped and the subscription still loads. Once it is an object
  // its own text rules apply, so a numeric name inside it fails the whole subscription.
  EXPECT_FALSE(Subscription::fromJson(j(R"({"plan":"Pro"})")).plan);
  try {
    Subscription::fromJson(j(R"({"plan":{"name":5}})"));
    ADD_FAILURE();
  } catch (const JsonTypeError& e) {
    // The path names the outer key as well as the inner one, so the error points to the nested
    // field.
    EXPECT_EQ(e.where(), "plan.name");
  }
  const Subscription used = Subscription::fromJson(j(R"({"u":30,"d":50,"transfer_enable":100,"expired_at":5})"));
  // The rest is the allowance less both directions of traffic: 100 - 30 - 50 = 20.
  EXPECT_EQ(used.remainingBytes(), 20);
  EXPECT_TRUE(used.hasExpiry());
  // Usage of 350 against 100 is held at 0, so callers never see -250 here.
  EXPECT_EQ(Subscription::fromJson(j(R"({"u":300,"d":50,"transfer_enable":100})")).remainingBytes(), 0);
}

// The flags of one record follow different rules. is_anonymous is compared as an integer, so "1"
// and 1.0 set it but true does not. invite_build_enabled accepts 1.0 and not "1", totp_enabled
// accepts true and not "true", and force_direct accepts 1 and not "1". Swapping one reader for
// another would change these results.
TEST(UserInfoTest, IntegerComparedFlagsAndPartner) {
  const struct {
    const char* json;
    bool anonymous, inviteBuild, forceDirect, totp;
  } cases[] = {
      {R"({"is_anonymous":"1","invite_build_enabled":"1"})", true, false, false, false},
      {R"({"is_anonymous":1.0,"invite_build_enabled":1.0,"totp_enabled":true})", true, true, false, true},
      {R"({"is_anonymous":true,"partner":{"force_direct":1}})", false, false, true, false},
      {R"({"partner":"yes","totp_enabled":"true"})", false, false, false, false},
      {R"({"partner":{"force_direct":"1"}})", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const UserInfo u = UserInfo::fromJson(j(c.json));
    EXPECT_EQ(u.isAnonymous, c.anonymous);
    EXPECT_EQ(u.inviteBuildEnabled, c.inviteBuild);
    EXPECT_EQ(u.partnerForceDirect, c.forceDirect);
    EXPECT_EQ(u.totpEnabled, c.totp);
  }
  const UserInfo u = UserInfo::fromJson(j(R"({"email":"a@b","balance":"1250","commission_balance":3.7,"uuid":null,
                                              "plan_id":null,"device_limit":[3]})"));
  EXPECT_EQ(u.email, "a@b");
  EXPECT_EQ(u.balance, 1250);
  EXPECT_EQ(u.commissionBalance, 3);
  EXPECT_EQ(u.uuid, "");
  // The plan id stays empty for null, so having no plan is distinct from plan 0; the device limit
  // on the next line falls back to 0 instead.
  EXPECT_FALSE(u.planId);
  EXPECT_EQ(u.deviceLimit, 0);
  EXPECT_THROW(UserInfo::fromJson(j(R"({"email":false})")), JsonTypeError);
  EXPECT_THROW(UserInfo::fromJson(j(R"({"avatar_url":{}})")), JsonTypeError);
}

// Elements are read more strictly than record fields: the text "3" gives 0 here, where asNum would
// give 3. A bad element becomes 0 rather than being skipped, so five inputs give five values and
// each keeps its position. Anything but a list gives an empty result.
TEST(UserStatsTest, ElementsAndShapes) {
  EXPECT_EQ(UserStats::fromJson(j(R"([1, 2.9, "3", null, true])")), (QList<qint64>{1, 2, 0, 0, 0}));
  EXPECT_TRUE(UserStats::fromJson(j(R"({"a":1})")).isEmpty());
  EXPECT_TRUE(UserStats::fromJson(Json()).isEmpty());
}

TEST(PlanTest, PricesKindAndContent) {
  const Plan p = Plan::fromJson(j(R"({"id":"4","group_id":9,"transfer_enable":1024,"name":"Team","month_price":990,
      "year_price":"9900","onetime_price":null,"plan_type":1,"invite_build_enabled":true,
      "content":"  - Fast\n• Secure; ；Support  "})"));
  EXPECT_EQ(p.id, 4);
  EXPECT_EQ(p.transferEnable, 1024);
  EXPECT_EQ(p.monthPrice, 990);
  EXPECT_EQ(p.yearPrice, 9900);
  // A null price stays empty instead of becoming 0, which keeps a period that isn't sold apart
  // from one that is free.
  EXPECT_FALSE(p.onetimePrice);
  EXPECT_EQ(p.kind, PlanKind::partner);
  EXPECT_TRUE(p.inviteBuildEnabled);
  // The text is split at the line break, the semicolon and the full-width semicolon, then each
  // piece loses its bullet and outer spaces. The blank piece between "; ；" is dropped, leaving
  // three. ASSERT is needed because the next lines index the list.
  ASSERT_EQ(p.content->features.size(), 3);
  EXPECT_EQ(p.content->features[0].text, "Fast");
  EXPECT_EQ(p.content->features[1].text, "Secure");
  EXPECT_EQ(p.content->features[2].text, "Support");
  // The plan type is an integer field, so the text "2" selects the same kind as the number would.
  EXPECT_EQ(Plan::fromJson(j(R"({"plan_type":"2"})")).kind, PlanKind::pack);
  EXPECT_THROW(Plan::fromJson(j(R"({"content":7})")), JsonTypeError);
}

// Content is tried as a JSON object first and read as plain lines when that fails.
TEST(PlanContentTest, JsonObjectLinesAndFallback) {
  const PlanContent json = PlanContent::parse(
      QStringLiteral(R"({"features":["A",{"text":"B","highlight":true},3,{"icon":5}],"tagline":"","footnote":"fn","highlight":1})"));
  // Of the four elements the bare 3 is dropped, while {"icon":5} is kept as a feature with empty
  // texts: an object always makes a feature here, and its wrongly typed members turn into defaults
  // without an error.
  ASSERT_EQ(json.features.size(), 3);
  EXPECT_EQ(json.features[0], (PlanFeature{"", "A", false}));
  EXPECT_EQ(json.features[1], (PlanFeature{"", "B", true}));
  EXPECT_EQ(json.features[2], (PlanFeature{"", "", false}));
  EXPECT_FALSE(json.tagline);
  EXPECT_EQ(json.footnote, "fn");
  // The number 1 doesn't set highlight, unlike the flags read through isTrueOrOne.
  EXPECT_FALSE(json.highlight);

  const PlanContent broken = PlanContent::parse(QStringLiteral("  {not json  "));
  ASSERT_EQ(broken.features.size(), 1);
  // An opening brace alone doesn't make it JSON; the text that fails to parse is kept as one
  // trimmed line.
  EXPECT_EQ(broken.features[0].text, "{not json");
  EXPECT_TRUE(PlanContent::parse(std::nullopt).features.isEmpty());
  EXPECT_TRUE(PlanContent::parse(QStringLiteral(" \n ")).features.isEmpty());
  // A run of bullets is stripped as a whole, so "* · x" leaves "x". The blank line and the lone
  // "-" leave nothing and add no feature.
  EXPECT_EQ(PlanContent::parse(QStringLiteral("* · x\r\n\r\n-")).features.size(), 1);
}

// A plan record reads its content straight from the reply's bytes; whatever the text, the result
// must be what reading it as a QString gives.
TEST(PlanContentTest, RecordReadingMatchesTextReading) {
  const char* contents[] = {
      R"({"tagline":"T","features":[{"icon":"bolt","text":"Fast","highlight":true},"B"],"highlight":true})",
      "\t\n {\"footnote\":\"fn\"} \r\n",
      "\xC2\xA0{\"tagline\":\"after a no-break space\"}\xE3\x80\x80",  // non-ASCII space both ends
      "{\"tagline\":\"T\"} \x0B\x0C",                                     // vertical tab, form feed
      "{not json; - second",
      "[\"an array, not an object\"]",
      "{\"features\":\"not a list\",\"tagline\":7}",
      "Fast\n• Secure；Support",
      "   ",
      "",
      // Repeated keys: the last one counts, whatever its type.
      R"({"tagline":"first","tagline":"","highlight":true,"highlight":"yes","footnote":1,"footnote":"last"})",
      R"({"features":["gone"],"features":["A",{"text":"B","text":5,"icon":"bolt","highlight":true}]})",
      R"({"features":["kept"],"features":{"not":"a list"}})",
      R"({"features":["kept"],"features":7,"tagline":"T"})",
      // Odd features: numbers, null, lists and objects within, keys of nested objects.
      R"({"features":[1,null,true,["x",{"text":"in a list"}],{"icon":{"a":"b"},"text":["t"],"highlight":1},{"x":{"text":"deep"},"text":"ok"}]})",
      R"({"nested":{"tagline":"not the top","features":["no"]},"highlight":false})",
      R"({"tagline":{"t":"an object"},"footnote":["a list"],"highlight":[true]})",
      R"({"tagline":"T"} trailing)",
      R"({"tagline":"T" /* a comment */})",
      R"({"tagline":"unterminated)",
      "{\"tagline\":\"bad \xC3\x28 byte\"}",
      R"({"tagline":"escapes \" \\ \u00e9 \ud83d\ude00"})",
  };
  // Nesting at the checked reading's limit is read; one level deeper falls back to lines.
  const auto nested = [](int depth) {
    // The outer object is itself one level, so the brackets supply depth - 1 more. For depth 3 the
    // text is {"tagline":"deep","x":[[]]}.
    return "{\"tagline\":\"deep\",\"x\":" + std::string(std::size_t(depth - 1), '[') + std::string(std::size_t(depth - 1), ']') + "}";
  };
  const std::string deep[] = {nested(JsonText::kMaxDepth), nested(JsonText::kMaxDepth + 1)};
  std::vector<std::string> texts(std::begin(contents), std::end(contents));
  texts.insert(texts.end(), std::begin(deep), std::end(deep));
  // The loop below only compares two readings with each other and would pass if both moved the
  // limit together. These two checks fix the text reading itself on each side of the limit.
  EXPECT_EQ(PlanContent::parse(QString::fromStdString(deep[0])).tagline, "deep");
  EXPECT_FALSE(PlanContent::parse(QString::fromStdString(deep[1])).tagline);
  for (const std::string& content : texts) {
    // The deeply nested texts can be long, so the trace shows just their first 120 bytes.
    SCOPED_TRACE(content.substr(0, 120));
    Json record = Json::object();
    // The content is set as a string value and not written into JSON text for j(), so its quotes
    // need no second escaping and the row with the malformed UTF-8 byte doesn't have to pass the
    // parser first.
    record["content"] = content;
    // The Plan is a temporary that ends with this statement, so its content is kept in an object
    // of its own for the comparisons.
    const PlanContent read = Plan::fromJson(record).content.get();
    const PlanContent expected = PlanContent::parse(QString::fromStdString(content));
    EXPECT_EQ(read.tagline, expected.tagline);
    EXPECT_EQ(read.features, expected.features);
    EXPECT_EQ(read.footnote, expected.footnote);
    EXPECT_EQ(read.highlight, expected.highlight);
  }
  // Null content still yields a content object, one without features, that can be dereferenced.
  EXPECT_TRUE(Plan::fromJson(j(R"({"content":null})")).content->features.isEmpty());
}

// The bonus may come under either of two keys. "bonus" wins when it holds a value, so 100 beats
// 300; when it is null or missing, "bounus" is used; with neither, the bonus stays empty. A
// missing or null plan name, or a plan that isn't an object, gives an empty name.
TEST(OrderTest, BonusKeysAndPlanName) {
  const struct {
    const char* json;
    std::optional<qint64> bonus;
    QString planName;
  } cases[] = {
      {R"({"bonus":null,"bounus":300})", 300, ""},
      {R"({"bonus":100,"bounus":300})", 100, ""},
      {R"({"bounus":"250","plan":{"name":null}})", 250, ""},
      {R"({"plan":{"name":"Pro"}})", std::nullopt, "Pro"},
      {R"({"plan":"Pro"})", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Order o = Order::fromJson(j(c.json));
    EXPECT_EQ(o.bonus, c.bonus);
    EXPECT_EQ(o.planName, c.planName);
  }
  const Order o = Order::fromJson(j(R"({"trade_no":"T1","total_amount":"1999","status":3.0,"type":9})"));
  EXPECT_EQ(o.tradeNo, "T1");
  EXPECT_EQ(o.totalAmount, 1999);
  EXPECT_EQ(o.status, 3);
  // The type is kept as the number received, not mapped to a fallback.
  EXPECT_EQ(o.type, 9);
  EXPECT_THROW(Order::fromJson(j(R"({"plan":{"name":1}})")), JsonTypeError);
  EXPECT_THROW(Order::fromJson(j(R"({"period":12})")), JsonTypeError);
}

// A setting that is missing takes its default, and both of these flags default to on. A flag that
// is present but holds unrecognised text such as "yes" reads as off, not as the default.
TEST(SiteConfigTest, DefaultsFlagsAndSymbol) {
  const SiteConfig empty = SiteConfig::fromJson(Json::object());
  EXPECT_TRUE(empty.isGiftcardEnable);
  EXPECT_TRUE(empty.planChangeEnable);
  EXPECT_EQ(empty.currencySymbol, "¥");
  EXPECT_EQ(empty.withdrawLimitCents, 10000);
  EXPECT_FALSE(empty.urgentNotice);

  const SiteConfig upper = SiteConfig::fromJson(j(R"({"is_giftcard_enable":"TRUE","plan_change_enable":"TRUE"})"));
  EXPECT_TRUE(upper.isGiftcardEnable);
  EXPECT_TRUE(upper.planChangeEnable);
  const SiteConfig yes = SiteConfig::fromJson(j(R"({"is_giftcard_enable":"yes","plan_change_enable":"yes"})"));
  EXPECT_FALSE(yes.isGiftcardEnable);
  EXPECT_FALSE(yes.planChangeEnable);
  EXPECT_EQ(SiteConfig::fromJson(j(R"({"currency_symbol":null})")).currencySymbol, "¥");
  // Empty text is a value the site chose and is kept; the default symbol replaces just null or a
  // missing key.
  EXPECT_EQ(SiteConfig::fromJson(j(R"({"currency_symbol":""})")).currencySymbol, "");
  EXPECT_THROW(SiteConfig::fromJson(j(R"({"currency_symbol":1})")), JsonTypeError);
  EXPECT_THROW(SiteConfig::fromJson(j(R"({"website_url":["x"]})")), JsonTypeError);
}

// The limit arrives in yuan and is stored in cents, rounded to the nearest with halves away from
// zero: 0.125 is 12.5 cents and becomes 13, and -0.125 becomes -13. Text is trimmed and read as a
// number, so " 12.3 " gives 1230. Whatever isn't a number gives the default of 10000 cents.
TEST(SiteConfigTest, WithdrawLimitTable) {
  const struct {
    const char* value;
    qint64 cents;
  } cases[] = {{"20", 2000},         {R"(" 12.3 ")", 1230}, {R"("abc")", 10000}, {"null", 10000},
               {"true", 10000},      {nullptr, 10000},      {"0.125", 13},       {"-0.125", -13},
               {R"("7")", 700},      {"[5]", 10000},        {"0.1", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    Json o = Json::object();
    if (c.value) o["withdraw_limit_yuan"] = j(c.value);
    EXPECT_EQ(SiteConfig::fromJson(o).withdrawLimitCents, c.cents);
  }
}

TEST(SiteConfigTest, WithdrawMethodsAndUrgentNotice) {
  const SiteConfig c = SiteConfig::fromJson(j(R"({"withdraw_methods":[{"value":"alipay","label":""},{"value":""},
      "usdt",5,{"value":7,"label":null},""],"urgent_notice":{"title":"","content":""}})"));
  // Three of the six entries survive. An empty or null label is replaced by the value, a bare text
  // serves as both, and the numeric value 7 becomes "7". The entry with an empty value, the bare 5
  // and the empty text are dropped without an error.
  EXPECT_EQ(c.withdrawMethods, (QList<WithdrawMethod>{{"alipay", "alipay"}, {"usdt", "usdt"}, {"7", "7"}}));
  // A notice whose title and content are both empty counts as no notice; a title alone is enough,
  // as the next case shows.
  EXPECT_FALSE(c.urgentNotice);
  const SiteConfig titled = SiteConfig::fromJson(j(R"({"urgent_notice":{"title":"Down","content":null}})"));
  ASSERT_TRUE(titled.urgentNotice);
  EXPECT_EQ(titled.urgentNotice->title, "Down");
  EXPECT_EQ(titled.urgentNotice->content, "");
  EXPECT_FALSE(SiteConfig::fromJson(j(R"({"urgent_notice":"Down"})")).urgentNotice);
  EXPECT_TRUE(SiteConfig::fromJson(j(R"({"withdraw_methods":{"a":1}})")).withdrawMethods.isEmpty());
}

TEST(ListRecordsTest, NoticesTicketsDevicesAndPages) {
  const Json notices = j(R"([{"id":"3","title":"Hi","content":"<b>x</b>","tags":["a"],"created_at":5,"updated_at":"6"}])");
  // The list reader gets the element's own fromJson as a callback and adds the index to any type
  // error that comes out of it.
  const auto list = ApiResponse::records<Notice>(notices, &Notice::fromJson);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].id, 3);
  EXPECT_EQ(list[0].updatedAt, 6);

  // One element of the wrong kind fails the whole list, naming its index (and key).
  try {
    ApiResponse::records<Ticket>(j(R"([{"id":1},5])"), &Ticket::fromJson);
    ADD_FAILURE();
  } catch (const JsonTypeError& e) {
    EXPECT_EQ(e.where(), "data[1]");
  }
  try {
    ApiResponse::records<Ticket>(j(R"([{"id":1},{"subject":{}}])"), &Ticket::fromJson);
    ADD_FAILURE();
  } catch (const JsonTypeError& e) {
    EXPECT_EQ(e.where(), "data[1].subject");
  }
  // A value that isn't a list gives no records, whereas a bad element inside a list is an error.
  EXPECT_TRUE(ApiResponse::records<Ticket>(j(R"({"id":1})"), &Ticket::fromJson).isEmpty());
  EXPECT_TRUE(Ticket::fromJson(j(R"({"status":"1"})")).closed());

  // Empty text is kept for the device id but means absent for the device name, and a platform of
  // the wrong type is dropped without throwing.
  const Device d = Device::fromJson(j(R"({"device_id":"","device_name":"","platform":5,"last_seen_at":"77","country":"JP"})"));
  EXPECT_EQ(d.deviceId, "");
  EXPECT_FALSE(d.deviceName);
  EXPECT_FALSE(d.platform);
  EXPECT_EQ(d.lastSeenAt, 77);
  EXPECT_EQ(d.country, "JP");

  const auto page = [](const char* body) { return ListPage<Notice>::fromBody(j(body), &Notice::fromJson); };
  // A total must be a real number to count. The text "25" is ignored and the number of items, 2,
  // is used, while 25.9 is cut to 25 even though the page holds one item.
  EXPECT_EQ(page(R"({"data":[{},{}],"total":"25"})").total, 2);
  EXPECT_EQ(page(R"({"data":[{}],"total":25.9})").total, 25);
  EXPECT_EQ(page(R"({"data":{},"total":3})").items.size(), 0);
}

// This record is stricter than the others: digit text such as "12", read as a number elsewhere, is
// a type error for ts. Null and missing values still give the fallbacks.
TEST(EventMessageTest, IdAndTsMustBeNumbers) {
  const EventMessage e = EventMessage::fromJson(j(R"({"id":9,"type":"nodes_updated","payload":[1],"ts":12.7})"));
  EXPECT_EQ(e.type, "nodes_updated");
  // The payload sent is a list, yet the record holds an object, so code reading it can look up
  // keys without testing the type first.
  EXPECT_TRUE(e.payload.is_object());
  EXPECT_EQ(e.ts, 12);
  EXPECT_EQ(EventMessage::fromJson(j(R"({"type":"x"})")).ts, 0);
  EXPECT_EQ(EventMessage::fromJson(j(R"({"id":null,"ts":null})")).type, "");
  EXPECT_THROW(EventMessage::fromJson(j(R"({"ts":"12"})")), JsonTypeError);
  EXPECT_THROW(EventMessage::fromJson(j(R"({"id":"e1"})")), JsonTypeError);
  EXPECT_THROW(EventMessage::fromJson(j(R"({"type":3})")), JsonTypeError);
}

TEST(ApiResponseTest, DataMapNamesTheBody) {
  EXPECT_EQ(ApiResponse::dataMap(j(R"({"data":{"a":1}})"))["a"], 1);
  try {
    ApiResponse::dataMap(j(R"({"data":[1]})"));
    ADD_FAILURE();
  } catch (const StateError& e) {
    // The message carries the whole reply body as compact JSON, not just the bad data member, so
    // the text must match exactly.
    EXPECT_EQ(e.message(), R"(Invalid response: {"data":[1]})");
  }
  try {
    ApiResponse::dataMap(Json());
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "Invalid response: null");
  }
}

// Within a node the fields are lenient, but the list as a whole is not: one node with a wrongly
// typed text fails the entire result.
TEST(NodeListResultTest, NodesMetaAndBadElements) {
  const NodeListResult r = NodeListResult::fromData(j(R"({"nodes":[
      {"id":1,"name":"Tokyo 01","country":"JP","rate":1.5,"sealed":{"v":1,"c":"k","e":"e"},"ipv6":"1","tags":["a",2]},
      {"id":"2","name":"德国 Frankfurt","country":null,"ingress_v4":0,"cdn_provider":"cf"},
      {"id":3,"name":"Edge 美国 node","country":"XX"},{"id":4}],"meta":{"stack_fallback":"true"}})"));
  ASSERT_EQ(r.nodes.size(), 4);
  // Only a real true sets this flag among the values tried; the text "true" does not, although the
  // node's ipv6 accepts the text "1".
  EXPECT_FALSE(r.stackFallback);
  EXPECT_EQ(r.nodes[0].rate, "1.5");
  EXPECT_TRUE(r.nodes[0].ipv6);
  // The node doesn't mention ipv4, so this checks that it defaults to on.
  EXPECT_TRUE(r.nodes[0].ipv4);
  EXPECT_EQ(r.nodes[0].sealed->value("c", ""), "k");
  EXPECT_EQ(r.nodes[0].tags, (QStringList{"a", "2"}));
  EXPECT_EQ(r.nodes[1].id, 2);
  EXPECT_FALSE(r.nodes[1].ingressV4);
  EXPECT_EQ(r.nodes[1].cdnProvider, "cf");
  // The rate is held as text, and a node that gives none has "1".
  EXPECT_EQ(r.nodes[3].rate, "1");
  // The node's own country comes first. When it is null or "XX", a country name found within the
  // node's name decides: 德国 gives DE, and 美国 in the middle of the name gives US. With neither, the
  // result is "XX".
  EXPECT_EQ(ServerNode::countryCode(r.nodes[0]), "JP");
  EXPECT_EQ(ServerNode::countryCode(r.nodes[1]), "DE");
  EXPECT_EQ(ServerNode::countryCode(r.nodes[2]), "US");
  EXPECT_EQ(ServerNode::countryCode(r.nodes[3]), "XX");
  EXPECT_TRUE(NodeListResult::fromData(j(R"({"nodes":[],"meta":{"stack_fallback":true}})")).stackFallback);

  // A missing or null node list is a malformed reply, unlike the empty list above, which is a
  // valid result.
  EXPECT_THROW(NodeListResult::fromData(j(R"({"nodes":null})")), FormatError);
  EXPECT_THROW(NodeListResult::fromData(j(R"({})")), FormatError);
  try {
    NodeListResult::fromData(j(R"({"nodes":[{"id":1},{"id":2,"country":86}]})"));
    ADD_FAILURE();
  } catch (const JsonTypeError& e) {
    EXPECT_EQ(e.where(), "nodes[1].country");
  }
}
