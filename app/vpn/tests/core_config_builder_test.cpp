/*
 * Checks how a start request over a base configuration becomes the JSON document handed to the
 * core, and checks the small rule, stack, path and input helpers around that step. Most builder
 * cases make a request from base text, change the fields under test, convert it and compare the
 * parsed result. Cases that need the exception or the exact text call the conversion directly.
 * Passing a base folder stands for the state after set-up, when rule-set files are looked for;
 * passing none stands for the state before it. No case depends on another: each makes its own
 * requests and temporary folders.
 */
#include "app/vpn/core_config_rules.h"
#include "app/vpn/core_paths.h"
#include "app/vpn/stack_plan.h"
#include "app/vpn/vpn_start_request.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vosk;
using json = nlohmann::json;

namespace {

// Fills in a server id and a complete sealed payload so that a test sets only what it is about.
// The base text is stored unchecked, which lets malformed bases get as far as the conversion.
VpnStartRequest requestFor(const char* base) {
  VpnStartRequest r;
  r.serverId = 1;
  r.sealed = json{{"v", 1}, {"e", "x"}, {"c", "k"}};
  r.baseConfigJson = QString::fromUtf8(base);
  return r;
}

// The result is parsed into plain nlohmann::json, which sorts object keys, so comparisons made
// through this helper ignore key order. A test about order has to look at the raw string instead.
json build(const VpnStartRequest& r, const std::optional<QString>& baseDir = std::nullopt) {
  return json::parse(r.toCoreConfig(baseDir));
}

TEST(CoreConfigBuilder, MalformedBasesThrowCoreConfigError) {
  const char* bad[] = {
      "", "not json", "[1,2]", "42", R"({"route":[]})", R"({"outbounds":{}})",
      // a rule must be inserted into a list that is not one
      R"({"route":{"rules":{}}})",
  };
  // The direct domain gives the builder a route rule to insert. Without it the last base would be
  // accepted, because a wrongly typed rules member only matters once something has to go into it.
  for (const char* base : bad) {
    auto r = requestFor(base);
    r.directDomains = {QStringLiteral("echo.example.org")};
    EXPECT_THROW(r.toCoreConfig(QStringLiteral("/tmp")), CoreConfigError) << base;
  }
  // The user's domains need a DNS rule as well, so this time the insertion fails on dns.rules
  // being a string. The base still lists a server, which keeps the section from being replaced by
  // the default one.
  auto r = requestFor(R"({"dns":{"servers":[{"tag":"a"}],"rules":"x"}})");
  r.userDirectDomains = {QStringLiteral("a.example.cn")};
  EXPECT_THROW(r.toCoreConfig(std::nullopt), CoreConfigError);
  // Deep nesting is refused before it is parsed, not crashed on.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_THROW(requestFor(deep.c_str()).toCoreConfig(std::nullopt), CoreConfigError);
  // A rules member that is not a list is fine as long as nothing is inserted there.
  EXPECT_NO_THROW(requestFor(R"({"route":{"rules":{}}})").toCoreConfig(std::nullopt));
}

TEST(CoreConfigBuilder, DnsStrategyFollowsIpv6) {
  // The base's own strategy survives only while IPv6 is on. With it off, prefer_ipv6 is
  // overwritten by ipv4_only.
  const char* base = R"({"dns":{"servers":[{"tag":"a"}],"strategy":"prefer_ipv6"}})";
  auto r = requestFor(base);
  r.ipv6 = true;
  EXPECT_EQ(build(r)["dns"]["strategy"], "prefer_ipv6");
  r.ipv6 = false;
  EXPECT_EQ(build(r)["dns"]["strategy"], "ipv4_only");
  // An empty server list counts as having no usable DNS: the whole section is replaced by the
  // default one. That default says ipv4_only even though the request has IPv6 on.
  auto empty = requestFor(R"({"dns":{"servers":[]}})");
  empty.ipv6 = true;
  EXPECT_EQ(build(empty)["dns"],
            json::parse(R"({"servers":[{"tag":"dns-remote","address":"1.1.1.1","detour":"proxy"}],"final":"dns-remote","strategy":"ipv4_only","independent_cache":true})"));
}

TEST(CoreConfigBuilder, KeyOrderIsKeptAndNewKeysAppended) {
  auto r = requestFor(R"({"zeta":1,"route":{"rules":[]},"alpha":2,"log":{"level":"debug"}})");
  const std::string out = r.toCoreConfig(std::nullopt);
  // rfind with position 0 is a prefix test, so whatever follows the dns key is not compared. The
  // route object keeps its rules first and gains its two new members behind them, log is replaced
  // where it stood, and dns, absent from the base, comes after all the base's keys.
  EXPECT_EQ(out.rfind(R"({"zeta":1,"route":{"rules":[],"final":"proxy","auto_detect_interface":true},"alpha":2,"log":{"disabled":true},"dns":)", 0), 0u) << out;
}

TEST(CoreConfigBuilder, MissingRuleSetsAndTheirRulesAreDropped) {
  QTemporaryDir dir;
  QFile present(dir.path() + "/keep.srs");
  ASSERT_TRUE(present.open(QIODevice::WriteOnly));
  present.write("SRS rule set contents");
  present.close();
  // Only keep.srs exists in the folder. The other local sets have no file, leave the folder
  // through "..", use an absolute path or give no path; the last two entries have a blank tag or
  // are no object. The remote set stays because it has no local file to look for.
  const char* base = R"({
    "outbounds":[{"type":"direct","tag":"direct"}],
    "dns":{"servers":[{"tag":"a"}],"rules":[{"rule_set":"gone","server":"a"},"stray"]},
    "route":{"rule_set":[
        {"type":"local","tag":"keep","path":"keep.srs"},
        {"type":"local","tag":"gone","path":"gone.srs"},
        {"type":"local","tag":"escape","path":"..\\..\\secret.srs"},
        {"type":"local","tag":"abs","path":"C:\\Windows\\x.srs"},
        {"type":"local","tag":"nopath"},
        {"type":"remote","tag":"remote","url":"https://example.com/r.srs"},
        {"tag":"  "}, 5],
      "rules":[{"rule_set":["keep","gone"],"outbound":"direct"},
               {"rule_set":["gone"],"outbound":"direct"},
               {"rule_set":"gone","outbound":"direct"},
               {"rules":[{"rule_set":"abs"}],"outbound":"direct"},
               {"rule_set":"other","rules":[{"rule_set":"gone"}]},
               "not an object"]}})";
  const json out = build(requestFor(base), dir.path());
  const json& sets = out["route"]["rule_set"];
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]["tag"], "keep");
  EXPECT_EQ(sets[1]["tag"], "remote");
  // Of six rules two remain. The first loses "gone" from its list and keeps "keep"; the next two
  // name nothing but "gone" and leave. The fourth leaves because its only nested rule names a
  // dropped set. The fifth stays whole: its own rule_set "other" was never among the dropped ones,
  // and its nested rules are left as they are. The bare string leaves too.
  EXPECT_EQ(out["route"]["rules"],
            json::parse(R"([{"rule_set":["keep"],"outbound":"direct"},{"rule_set":"other","rules":[{"rule_set":"gone"}]}])"));
  // Both DNS rules go, the one naming "gone" and the stray string, but the emptied list itself
  // stays in the document.
  EXPECT_EQ(out["dns"]["rules"], json::array());
  // Before set-up nothing is looked for and the non-object rule stays.
  const json early = build(requestFor(base));
  // All eight declared sets are still there, even the number 5 and the blank tag, so the filtering
  // depends entirely on having a base folder.
  EXPECT_EQ(early["route"]["rule_set"].size(), 8u);
  EXPECT_EQ(early["route"]["rules"].size(), 6u);
}

TEST(CoreConfigBuilder, SealedOutboundFirstAndOptimizedCopies) {
  auto r = requestFor(R"({"outbounds":[{"type":"direct","tag":"direct"}]})");
  // A null version, a numeric "e" and a missing "c" fall back to 1 and two empty strings, so a
  // damaged payload still gives an outbound with every field of the right type.
  r.sealed = json{{"v", nullptr}, {"e", 5}};
  const json plain = build(r);
  EXPECT_EQ(plain["outbounds"][0], json::parse(R"({"type":"sealed","tag":"proxy","node_id":1,"v":1,"e":"","c":""})"));
  EXPECT_EQ(plain["outbounds"][1]["tag"], "direct");
  // Without a node id the outbound carried the server id, 1. Once a node id is set it takes
  // precedence, so 42 is sent and not -3.
  r.serverId = -3;
  r.nodeId = 42;
  r.addressOverride = QStringLiteral("203.0.113.9");
  r.sealed = json();  // not even an object
  const json copy = build(r);
  EXPECT_EQ(copy["outbounds"][0]["node_id"], 42);
  EXPECT_EQ(copy["outbounds"][0]["address_override"], "203.0.113.9");
}

TEST(CoreConfigBuilder, UserDomainRuleGoesAfterSniffAndHijack) {
  // The DNS servers are ordered so that taking the first one, or the first that is not fakeip,
  // would give the wrong answer: local-udp is last and must still win over local-doh.
  auto r = requestFor(R"({"dns":{"servers":[{"tag":"x","type":"fakeip"},{"tag":"b"},{"tag":"local-doh"},{"tag":"local-udp"}]},
    "route":{"rules":[{"action":"sniff"},{"outbound":"direct","ip_is_private":true},{"action":"hijack-dns"},{"outbound":"direct"}]}})");
  r.directDomains = {QStringLiteral("echo.example.org")};
  r.userDirectDomains = {QStringLiteral("u.example.cn")};
  const json out = build(r);
  EXPECT_EQ(out["dns"]["rules"][0]["server"], "local-udp");
  const json& rules = out["route"]["rules"];
  // The service's domain rule goes to the very front, which moves the base's four rules to 1, 2, 3
  // and onwards. The hijack-dns rule is then at index 3, so the user's rule belongs at 4, ahead of
  // the base's final direct rule. Placed before sniffing, it would be tried before the
  // connection's domain had been found.
  EXPECT_EQ(rules[0]["domain"][0], "echo.example.org");
  EXPECT_EQ(rules[4]["domain_suffix"][0], "u.example.cn");

  // This base has no local-udp server, so local-doh is the next choice. It has no route section
  // either, so the builder must create the rule list before it can add to it.
  auto noSniff = requestFor(R"({"dns":{"servers":[{"tag":"b"},{"tag":"local-doh"}]}})");
  noSniff.directDomains = {QStringLiteral("echo.example.org")};
  noSniff.userDirectDomains = {QStringLiteral("u.example.cn")};
  const json out2 = build(noSniff);
  EXPECT_EQ(out2["dns"]["rules"][0]["server"], "local-doh");
  EXPECT_EQ(out2["route"]["rules"][0]["action"], "route");
  EXPECT_EQ(out2["route"]["rules"][1]["outbound"], "direct");
}

TEST(CoreConfigBuilder, InboundsPerMode) {
  auto r = requestFor("{}");
  // The port stays set for both halves of the test. Comparing the whole list shows that tun mode
  // ignores it and that each mode yields exactly one inbound.
  r.mixedPort = 3000;
  r.tunnelMode = TunnelMode::systemProxy;
  EXPECT_EQ(build(r)["inbounds"], json::parse(R"([{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":3000}])"));
  r.tunnelMode = TunnelMode::tun;
  EXPECT_EQ(build(r)["inbounds"],
            json::parse(R"([{"type":"tun","tag":"tun-in","auto_route":true,"endpoint_independent_nat":true,"address":["172.19.0.1/30"],"stack":"mixed","strict_route":true,"interface_name":"VoskVPN"}])"));
}

TEST(StripSmartOnlyTags, RemovesTaggedSetsAndKeepsEverythingElse) {
  // Only "cn" is marked. The rule naming both sets shrinks to "ads", while rules that depend on
  // "cn" alone, directly or through a nested rule, go.
  const QString base = QStringLiteral(R"({"vosk_client":{"smart_only_tags":["cn"]},
    "dns":{"rules":[{"rule_set":"cn","server":"l"},7]},
    "route":{"rule_set":[{"tag":"cn"},{"tag":"ads"},"x"],"rules":[{"rule_set":["cn","ads"]},{"rule_set":"cn"},"keep",{"rules":[{"rule_set":"cn"}]}]}})");
  const json out = json::parse(CoreConfigRules::stripSmartOnlyTags(base).toStdString());
  // Entries that are not objects, such as "x", "keep" and 7, are kept here, whereas the filter for
  // missing files drops such rules.
  EXPECT_EQ(out["route"]["rule_set"], json::parse(R"([{"tag":"ads"},"x"])"));
  EXPECT_EQ(out["route"]["rules"], json::parse(R"([{"rule_set":["ads"]},"keep"])"));
  EXPECT_EQ(out["dns"]["rules"], json::parse("[7]"));
  // Text that is not JSON, an empty tag list, a tag list with a non-string in it and a document
  // without a route section all come back character for character, not parsed and written out
  // again.
  const QString unchanged[] = {QStringLiteral("garbage"), QStringLiteral(R"({"vosk_client":{"smart_only_tags":[]},"route":{}})"),
                               QStringLiteral(R"({"vosk_client":{"smart_only_tags":["a",1]},"route":{}})"),
                               QStringLiteral(R"({"vosk_client":{"smart_only_tags":["a"]}})")};
  for (const QString& text : unchanged) EXPECT_EQ(CoreConfigRules::stripSmartOnlyTags(text), text);
  const json onlyCn = json::parse(
      CoreConfigRules::stripSmartOnlyTags(QStringLiteral(R"({"vosk_client":{"smart_only_tags":["cn"]},"route":{"rule_set":[{"tag":"cn"}]}})"))
          .toStdString());
  // When the last set is removed the rule_set key goes with it, rather than staying as an empty
  // list.
  EXPECT_FALSE(onlyCn["route"].contains("rule_set"));
}

TEST(StackPlan, Table) {
  // The flag in the expected plan is true only when v6 and node both hold and the preference is
  // not v4. A v6 preference falls back to the v4 stack without v6, but to dual when only node is
  // missing. The automatic preference yields dual unless v6 and node hold while v4 does not.
  struct Row {
    VpnIpStack pref;
    bool v4, v6, node;
    StackPlan expected;
  } rows[] = {
      {VpnIpStack::v4, true, true, true, {CoreStack::v4, false}},
      {VpnIpStack::v6, true, true, true, {CoreStack::v6, true}},
      {VpnIpStack::v6, false, true, true, {CoreStack::v6, true}},
      {VpnIpStack::v6, true, true, false, {CoreStack::dual, false}},
      {VpnIpStack::v6, true, false, true, {CoreStack::v4, false}},
      {VpnIpStack::v6, false, false, true, {CoreStack::v4, false}},
      {VpnIpStack::auto_, true, true, true, {CoreStack::dual, true}},
      {VpnIpStack::auto_, false, true, true, {CoreStack::v6, true}},
      {VpnIpStack::auto_, true, true, false, {CoreStack::dual, false}},
      {VpnIpStack::auto_, true, false, true, {CoreStack::dual, false}},
      {VpnIpStack::auto_, false, false, true, {CoreStack::dual, false}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(StackPlan::plan(row.pref, row.v4, row.v6, row.node), row.expected)
        << enumValueName(row.pref).toStdString() << row.v4 << row.v6 << row.node;
}

TEST(CorePaths, WindowsJoinAndPlainNames) {
  EXPECT_EQ(CorePaths::join(QStringLiteral("C:\\Users\\a"), QStringLiteral("x.srs")), "C:\\Users\\a\\x.srs");
  // Windows forms are recognised on whatever system the test runs. A drive letter counts as
  // absolute only with a slash or backslash after it, so "C:" alone does not.
  for (const char* p : {"/etc/x", "\\x", "C:\\x", "c:/x"}) EXPECT_TRUE(CorePaths::isAbsolute(QString::fromUtf8(p))) << p;
  for (const char* p : {"x.srs", "C:", "ab"}) EXPECT_FALSE(CorePaths::isAbsolute(QString::fromUtf8(p))) << p;
  for (const char* n : {"geosite-cn", "a.b_c"}) EXPECT_TRUE(CorePaths::isPlainName(QString::fromUtf8(n))) << n;
  // A plain name must not be able to point outside the folder it is joined to, which rules out
  // both kinds of slash, the drive colon and a leading "..". Single dots inside a name are fine,
  // as "a.b_c" shows.
  for (const char* n : {"", ".", "..", "a/b", "a\\b", "C:x", "..hidden", "x\ny"})
    EXPECT_FALSE(CorePaths::isPlainName(QString::fromUtf8(n))) << n;
  QTemporaryDir dir;
  QFile f(dir.path() + "/x.srs");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // The file was created but nothing was written to it, so existence does not depend on content.
  EXPECT_TRUE(CorePaths::exists(CorePaths::join(dir.path(), QStringLiteral("x.srs"))));
  EXPECT_FALSE(CorePaths::exists(CorePaths::join(dir.path(), QStringLiteral("y.srs"))));
}

}  // namespace

#include "app/foundation/local_storage.h"
#include "app/vpn/core_config_inputs.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

namespace {

TEST(CoreConfigInputs, CaptureWindowUserDomainsAndDirectLists) {
  vosk::test::TempAppDirs dirs;
  auto storage = vosk::test::runTask(LocalStorage::open(dirs.support()));
  vosk::test::FakeClock clock;
  const qint64 nowSec = clock.nowMs() / 1000;
  EXPECT_FALSE(CoreConfigInputs::coreFileLogEnabled(*storage, clock));
  // The stored end of the window is in seconds while the clock counts milliseconds, hence the
  // division above. The disable switch written next wins over a window that is still open.
  vosk::test::runTask(storage->write("core.log_capture_until", nowSec + 60));
  EXPECT_TRUE(CoreConfigInputs::coreFileLogEnabled(*storage, clock));
  vosk::test::runTask(storage->write("core.file_log_disabled", true));
  EXPECT_FALSE(CoreConfigInputs::coreFileLogEnabled(*storage, clock));
  vosk::test::runTask(storage->write("core.file_log_disabled", false));
  // The switch is turned off first, so only the window can decide here. Its end is exclusive: at
  // exactly the stored second, logging is already off.
  vosk::test::runTask(storage->write("core.log_capture_until", nowSec));
  EXPECT_FALSE(CoreConfigInputs::coreFileLogEnabled(*storage, clock));

  // "A.cn" and "a.cn" become one lower-case entry and "bad" is discarded. The list applies only to
  // the cn region with smart routing; changing either one empties it.
  const QStringList stored{"A.cn", "bad", "a.cn"};
  EXPECT_EQ(CoreConfigInputs::userDirectDomains(CoreRegion::cn, RoutingMode::smart, stored), QStringList{"a.cn"});
  EXPECT_TRUE(CoreConfigInputs::userDirectDomains(CoreRegion::cn, RoutingMode::proxy, stored).isEmpty());
  EXPECT_TRUE(CoreConfigInputs::userDirectDomains(CoreRegion::global, RoutingMode::smart, stored).isEmpty());

  const QStringList echo{"echo-a.example.org", "echo-b.example.org"};
  auto none = CoreConfigInputs::directLists(std::nullopt, echo);
  EXPECT_TRUE(none.ips.isEmpty());
  EXPECT_EQ(none.domains, echo);
  // The base URL's host is an address, so it goes to the IP list stripped of scheme, port and
  // path. "api.example.com" is given twice but appears once, at its first position, and the echo
  // hosts come last.
  CoreConfigInputs::Endpoints e{"https://203.0.113.5:8443/x", {"relay.example.net", "api.example.com"},
                                {"api.example.com"}, "edge.example.com"};
  auto lists = CoreConfigInputs::directLists(e, echo);
  EXPECT_EQ(lists.ips, QStringList{"203.0.113.5"});
  EXPECT_EQ(lists.domains, (QStringList{"relay.example.net", "api.example.com", "edge.example.com", "echo-a.example.org",
                                        "echo-b.example.org"}));
  // With a host name in the URL there is no address to send direct, so the IP list must be empty.
  e.apiBaseUrl = "https://edge.example.com";
  EXPECT_TRUE(CoreConfigInputs::directLists(e, echo).ips.isEmpty());
}

}  // namespace
