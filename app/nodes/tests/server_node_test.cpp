// The node record as the list reply carries it, and the optimized copies made from it.
#include "app/foundation/text_lookup.h"
#include "app/nodes/optimized_node_set.h"
#include "app/service/models/json_type_error.h"
#include "app/service/models/server_node.h"

#include <gtest/gtest.h>

using namespace vosk;

namespace {

// Checks how a JSON item becomes a ServerNode and how an OptimizedNodeSet turns such a node into a
// copy with its own id and address. Apart from the id arithmetic, the tests start from literal
// JSON and compare the resulting fields. Malformed numbers, flags and lists fall back to a value,
// while a name, country or cdn_provider of another type throws. The copy test also installs a text
// lookup, which it has to clear before it ends.
ServerNode parse(const char* text) { return ServerNode::fromJson(Json::parse(text)); }

}  // namespace

TEST(ServerNodeTest, IdOnlyItemTakesEveryDefault) {
  const ServerNode n = parse(R"({"id":"12"})");
  EXPECT_EQ(n.id, 12);
  EXPECT_EQ(n.name, "");
  EXPECT_EQ(n.rate, "1");
  EXPECT_EQ(n.country, "");
  EXPECT_TRUE(n.tags.isEmpty());
  // Missing flags differ by family: the v4 ones count as on, the v6 ones as off.
  EXPECT_TRUE(n.ingressV4);
  EXPECT_FALSE(n.ingressV6);
  EXPECT_TRUE(n.ipv4);
  EXPECT_FALSE(n.ipv6);
  EXPECT_FALSE(n.isSealed());
  EXPECT_FALSE(n.lastCheckAt);
  EXPECT_FALSE(n.sourceNodeId);
  EXPECT_EQ(ServerNode::countryCode(n), "XX");
}

TEST(ServerNodeTest, LenientNumbersTextsAndLists) {
  EXPECT_EQ(parse(R"({"id":12.9})").id, 12);
  // Text without a number and a boolean both give id 0 instead of throwing.
  EXPECT_EQ(parse(R"({"id":"abc"})").id, 0);
  EXPECT_EQ(parse(R"({"id":true})").id, 0);
  EXPECT_EQ(parse(R"({"rate":1.5})").rate, "1.5");
  EXPECT_EQ(parse(R"({"rate":"x2"})").rate, "x2");
  EXPECT_EQ(parse(R"({"is_online":"1"})").isOnline, 1);
  EXPECT_EQ(parse(R"({"is_online":2})").isOnline, 2);
  EXPECT_EQ(parse(R"({"last_check_at":"1700"})").lastCheckAt, 1700);
  EXPECT_EQ(parse(R"({"last_check_at":17.5})").lastCheckAt, 17);
  // An unreadable time stays unset, unlike an unreadable id, which turns into 0.
  EXPECT_FALSE(parse(R"({"last_check_at":"soon"})").lastCheckAt);
  // Text is not split at its commas; it yields no tags at all.
  EXPECT_TRUE(parse(R"({"tags":"a,b"})").tags.isEmpty());
  EXPECT_EQ(parse(R"({"tags":[3,"x"]})").tags, (QStringList{"3", "x"}));
  EXPECT_FALSE(parse(R"({"sealed":[1,2]})").isSealed());
  EXPECT_TRUE(parse(R"({"sealed":{"v":1,"e":"a","c":"b"}})").isSealed());
  EXPECT_EQ(parse(R"({"cdn_provider":"cf"})").cdnProvider, "cf");
  // Null counts as absent, whereas false in the same field throws.
  EXPECT_FALSE(parse(R"({"cdn_provider":null})").cdnProvider);
}

TEST(ServerNodeTest, TextFieldsOfAnotherTypeFailTheNode) {
  for (const char* bad : {R"({"name":1})", R"({"country":["JP"]})", R"({"cdn_provider":false})"})
    EXPECT_THROW(parse(bad), JsonTypeError) << bad;
}

TEST(ServerNodeTest, FlagsFollowTheirOwnDefaults) {
  struct Case {
    const char* item;
    bool ingressV4, ingressV6, ipv4, ipv6;
  };
  // Words match in any letter case, and a non-zero number is on, even 0.5. Empty text is off, so
  // it overrides the v4 default, but an unknown word or an object leaves the default: "maybe"
  // keeps ipv4 on, while " yes" leaves ingress_v6 off.
  const Case cases[] = {
      {R"({"ingress_v6":"Yes"})", true, true, true, false},
      {R"({"ingress_v6":" yes"})", true, false, true, false},  // not trimmed: the default
      {R"({"ipv4":""})", true, false, false, false},
      {R"({"ipv4":"maybe"})", true, false, true, false},
      {R"({"ipv6":2,"ingress_v4":0})", false, false, true, true},
      {R"({"ipv4":"NO","ipv6":"TRUE","ingress_v4":"false"})", false, false, false, true},
      {R"({"ipv6":0.5,"ipv4":{}})", true, false, true, true},
  };
  for (const Case& c : cases) {
    const ServerNode n = parse(c.item);
    EXPECT_EQ(n.ingressV4, c.ingressV4) << c.item;
    EXPECT_EQ(n.ingressV6, c.ingressV6) << c.item;
    EXPECT_EQ(n.ipv4, c.ipv4) << c.item;
    EXPECT_EQ(n.ipv6, c.ipv6) << c.item;
  }
}

TEST(ServerNodeTest, CountryCodeFromTheFieldThenTheNameTable) {
  EXPECT_EQ(parse(R"({"country":"jp"})").country, "JP");
  const ServerNode xx = parse(R"({"country":"xx","name":"香港 01"})");
  EXPECT_EQ(xx.country, "XX");
  // XX in the field counts as no country, so the name is searched; the field itself keeps XX.
  EXPECT_EQ(ServerNode::countryCode(xx), "HK");
  // The table's order decides, not the position in the name.
  EXPECT_EQ(ServerNode::countryCode(parse(R"({"name":"美国 via 日本"})")), "JP");
  EXPECT_EQ(ServerNode::countryCode(parse(R"({"name":"印尼-01"})")), "ID");
  // Neither the city nor the trailing code in the name is recognised, so the result is XX.
  EXPECT_EQ(ServerNode::countryCode(parse(R"({"name":"Frankfurt DE"})")), "XX");
  EXPECT_EQ(ServerNode::countryCode(parse(R"({"country":"de","name":"日本"})")), "DE");
}

TEST(OptimizedNodeIdTest, NegativeOddForV4EvenForV6) {
  // The id is -(2h + 1) for v4 and -(2h + 2) for v6, where h is the hash of the country text. HK
  // has h = 2307, which gives -4615 and -4616; empty text has h = 0 and gives -1.
  EXPECT_EQ(OptimizedNodeSet::nodeId("HK", false), -4615);
  EXPECT_EQ(OptimizedNodeSet::nodeId("HK", true), -4616);
  // The mask keeps the hash below 2^31 however long the text.
  const QString longText(200, QChar(0xFFFF));
  const qint64 v4 = OptimizedNodeSet::nodeId(longText, false);
  EXPECT_LT(v4, 0);
  // The lowest v4 id is -4294967295, beyond 32 bits, so the cast to qint64 must come before the
  // multiplication.
  EXPECT_GE(v4, -(2 * qint64(0x7FFFFFFF) + 1));
  // The sign is flipped first because a C++ remainder takes the sign of its left operand: -1 % 2
  // is -1.
  EXPECT_EQ(-v4 % 2, 1);
  EXPECT_EQ(OptimizedNodeSet::nodeId(longText, true), v4 - 1);
  EXPECT_EQ(OptimizedNodeSet::nodeId("", false), -1);
}

TEST(OptimizedNodeCopyTest, CopyDialsTheSetsAddressUnderItsOwnId) {
  // Returns the key and the first parameter's value, so a name expectation shows both which text
  // was chosen and which country was passed.
  TextLookup::install([](const QString& key, const TextLookup::Params& params) {
    return key + "|" + params.value(0).second;
  });
  const ServerNode source = parse(
      R"({"id":7,"name":"日本 Edge","rate":"2","country":"","tags":["t"],"is_online":1,"last_check_at":5,
          "ingress_v4":1,"ingress_v6":1,"ipv4":1,"ipv6":1,"sealed":{"v":1,"e":"x","c":"y"},"cdn_provider":"old"})");
  OptimizedNodeSet set;
  set.country = "JP";
  set.v4 = OptimizedNodeEntry{7, "cf", "104.16.1.2", 90.0};
  set.v6 = OptimizedNodeEntry{7, "cf", "2606:4700::1", std::nullopt};

  // The second argument picks the v6 entry, the third adds the family to the name's key. The
  // source has no country and both ingress flags on, so JP and the single remaining ingress flag
  // must come from the copying.
  const ServerNode v4 = set.copyOf(source, false, false);
  EXPECT_EQ(v4.id, OptimizedNodeSet::nodeId("JP", false));
  EXPECT_TRUE(v4.isOptimizedCopy());
  EXPECT_EQ(v4.name, "nodes.optimize.displayName|JP");
  EXPECT_EQ(v4.country, "JP");
  EXPECT_TRUE(v4.ingressV4);
  EXPECT_FALSE(v4.ingressV6);
  EXPECT_EQ(v4.cdnProvider, "cf");
  EXPECT_EQ(v4.sourceNodeId, 7);
  EXPECT_EQ(v4.addressOverride, "104.16.1.2");
  EXPECT_EQ(v4.rate, "2");
  EXPECT_EQ(v4.tags, QStringList{"t"});
  EXPECT_EQ(v4.lastCheckAt, 5);
  EXPECT_TRUE(v4.ipv6);
  EXPECT_EQ(v4.sealed, source.sealed);

  const ServerNode v6 = set.copyOf(source, true, true);
  EXPECT_EQ(v6.id, OptimizedNodeSet::nodeId("JP", true));
  EXPECT_EQ(v6.name, "nodes.optimize.displayName.v6|JP");
  EXPECT_FALSE(v6.ingressV4);
  EXPECT_TRUE(v6.ingressV6);
  EXPECT_EQ(v6.addressOverride, "2606:4700::1");
  EXPECT_EQ(set.copyOf(source, false, true).name, "nodes.optimize.displayName.v4|JP");
  // The lookup was installed through a static call and would outlive this test.
  TextLookup::install({});
}
