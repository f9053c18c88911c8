// Endpoint discovery against the local provider: name resolution layers and the cache, the
// hello race, the rescue file and the endpoint-health recovery, and the client that finds the
// provider from the settings file alone.
#include "app/foundation/async_result.h"
#include "app/foundation/build_settings.h"
#include "app/service/discovery/dns_resolver.h"
#include "app/service/discovery/endpoint_config.h"
#include "app/service/discovery/endpoint_resolver.h"
#include "app/service/discovery/endpoint_settings.h"
#include "app/service/transport/http_client.h"
#include "app/service/discovery/rescue_config_client.h"
#include "local_http_server.h"
#include "service_fixture.h"
#include "sim/provider/routes/discovery_routes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUdpSocket>

using namespace vosk;
using namespace vosk::test;
using Variant = sim::RescueFile::Variant;

namespace {

// Runs each test against a provider whose discovery services are up and whose addresses the client
// learns from a settings file. The environment variable naming that file belongs to the whole
// process, so the fixture saves it and puts it back; tests may change it or set overrides freely.
class DiscoveryFixture : public ServiceFixture {
 protected:
  QTemporaryDir dir;
  QByteArray previousEnv;

  void SetUp() override {
    ServiceFixture::SetUp();
    previousEnv = qgetenv(BuildSettings::kEnvVar);
    ASSERT_TRUE(server.startDiscovery());
    const QString path = dir.filePath("client-settings.json");
    ASSERT_TRUE(server.writeSettingsFile(path));
    qputenv(BuildSettings::kEnvVar, path.toUtf8());
    // Has to follow the change of the variable, so that the settings in force are those of the
    // file just written.
    BuildSettings::reload();
  }

  void TearDown() override {
    // Hellos and name queries that outlived their race run on this test's clock: let them end.
    EXPECT_TRUE(eventually([] { return HttpClient::inFlight() == 0; }));
    // There is one health instance for the process: failures counted here would otherwise bring
    // the next test closer to its threshold.
    EndpointHealth::instance().resetForTest();
    // qgetenv gives empty bytes for an unset variable as well as for an empty one, so both are
    // restored as unset.
    if (previousEnv.isEmpty()) qunsetenv(BuildSettings::kEnvVar);
    else qputenv(BuildSettings::kEnvVar, previousEnv);
    BuildSettings::clearOverrides();
    BuildSettings::reload();
    ServiceFixture::TearDown();
  }

  sim::DiscoveryRoutes& discovery() { return server.discovery(); }

  // Counts the lines of exactly this level that start with the prefix, since the start of the test
  // or its last logs.clear(). Tests that expect an exact number in a loop clear the logs on each
  // round.
  int logged(ServiceLog::Level level, const QString& prefix) const {
    int n = 0;
    for (const auto& l : logs) n += l.level == level && l.message.startsWith(prefix) ? 1 : 0;
    return n;
  }
  int warned(const QString& prefix) const { return logged(ServiceLog::Level::warn, prefix); }

  // Waits (in real time, loopback only) for a condition while running events.
  static bool eventually(const std::function<bool()>& done, int ms = 10000) { return detail::spinUntil(done, ms); }

  // Swaps the system layer for a fixed answer, by default an empty one, so that the outcome
  // doesn't depend on the name servers of the machine running the test. Ownership passes through
  // and back to the caller.
  static std::unique_ptr<DnsResolver> noSystemLookup(std::unique_ptr<DnsResolver> dns, QStringList answer = {}) {
    dns->setSystemLookup([answer](QString) -> QCoro::Task<QStringList> { co_return answer; });
    return dns;
  }
};

QString dohUrl(const sim::ProviderServer& s) { return s.baseUrl() + "/resolve"; }

}  // namespace

// ---- name resolution ------------------------------------------------------------------------

TEST_F(DiscoveryFixture, DohAnswersAreCachedForTheirClampedLifetime) {
  // Pairs of the TTL sent and the lifetime kept, in seconds. The range is 60 to 300: 30 is raised
  // to 60, 86400 is cut to 300 and 120 stays as it is.
  const std::pair<int, qint64> cases[] = {{30, 60}, {86400, 300}, {120, 120}};
  for (const auto& [ttl, lifetime] : cases) {
    const QString host = QStringLiteral("ttl%1.vosk.test").arg(ttl);
    discovery().setRecords(host, {"203.0.113.5"}, ttl);
    DnsResolver dns({dohUrl(server)});
    EXPECT_EQ(runTask(dns.resolve(host)), QStringList({"203.0.113.5"}));
    EXPECT_EQ(dns.sources().value(host), "doh");
    EXPECT_EQ(dns.cache().value(host).expiresAtMs - clock.nowMs(), lifetime * 1000) << ttl;
  }
  // Within the lifetime no query goes out; after it the resolver asks again.
  const QString host = QStringLiteral("ttl120.vosk.test");
  DnsResolver dns({dohUrl(server)});
  runTask(dns.resolve(host));
  // Taken after the first lookup, so that only queries caused by the two later ones can change it.
  const int asked = discovery().dohQueryCount();
  clock.advance(120'000);
  EXPECT_EQ(runTask(dns.resolve(host)), QStringList({"203.0.113.5"}));
  EXPECT_EQ(dns.sources().value(host), "cache");
  EXPECT_EQ(discovery().dohQueryCount(), asked);
  // The end of the lifetime is inclusive: at exactly 120,000 ms the cache still answers, and one
  // millisecond later the entry counts as expired.
  clock.advance(1);
  runTask(dns.resolve(host));
  EXPECT_EQ(dns.sources().value(host), "doh");
  EXPECT_EQ(discovery().dohQueryCount(), asked + 1);
}

TEST_F(DiscoveryFixture, BadDohRepliesFallThroughToPlainDns) {
  discovery().setRecords("relay.vosk.test", {"203.0.113.9"});
  const sim::DiscoveryRoutes::DohMode modes[] = {
      sim::DiscoveryRoutes::DohMode::html, sim::DiscoveryRoutes::DohMode::notObject,
      sim::DiscoveryRoutes::DohMode::answerNotList, sim::DiscoveryRoutes::DohMode::ttlNotInteger,
      sim::DiscoveryRoutes::DohMode::serverError};
  // Every mode gets a new resolver, so that an answer found in the previous round can't stand in
  // for the plain query this round is about. One failed DoH query has to leave exactly one
  // warning, then the plain layer answers.
  for (const auto mode : modes) {
    logs.clear();
    discovery().setDohMode(mode);
    auto dns = noSystemLookup(std::make_unique<DnsResolver>(QStringList{dohUrl(server)}));
    EXPECT_EQ(runTask(dns->resolve("relay.vosk.test")), QStringList({"203.0.113.9"})) << int(mode);
    EXPECT_EQ(dns->sources().value("relay.vosk.test"), "plain") << int(mode);
    EXPECT_EQ(warned("DoH query failed (" + dohUrl(server) + "): "), 1) << int(mode);
    EXPECT_EQ(logged(ServiceLog::Level::info, "plain DNS resolved: relay.vosk.test → [203.0.113.9] (via 127.0.0.1:"), 1);
  }
}

TEST_F(DiscoveryFixture, LayersRunInOrderAndAStaleEntryIsTheLastResort) {
  // Private answers are filtered on every layer: DoH and plain give nothing, the system lookup answers.
  discovery().setRecords("private.vosk.test", {"10.1.2.3"});
  auto dns = noSystemLookup(std::make_unique<DnsResolver>(QStringList{dohUrl(server)}), {"10.0.0.1", "203.0.113.7", "203.0.113.7"});
  EXPECT_EQ(runTask(dns->resolve("private.vosk.test")), QStringList({"203.0.113.7"}));
  EXPECT_EQ(dns->sources().value("private.vosk.test"), "system");
  // The plain server was asked too before the system lookup got its turn; its private answer just
  // didn't count.
  EXPECT_EQ(discovery().dns().queryCount(), 1);

  // A plain answer with another ID ends that server's query empty.
  discovery().setDohMode(sim::DiscoveryRoutes::DohMode::serverError);
  discovery().dns().setMode(sim::DnsResponder::Mode::wrongId);
  auto none = noSystemLookup(std::make_unique<DnsResolver>(QStringList{dohUrl(server)}));
  EXPECT_TRUE(runTask(none->resolve("relay.vosk.test")).isEmpty());
  EXPECT_EQ(none->sources().value("relay.vosk.test"), "none");
  EXPECT_EQ(warned("all DNS layers failed for relay.vosk.test, stale fallback=[]"), 1);

  // An expired DoH entry is what is left when every layer fails.
  discovery().setDohMode(sim::DiscoveryRoutes::DohMode::answer);
  discovery().setRecords("stale.vosk.test", {"203.0.113.44"}, 60);
  auto stale = noSystemLookup(std::make_unique<DnsResolver>(QStringList{dohUrl(server)}));
  runTask(stale->resolve("stale.vosk.test"));
  // A TTL of 60 s is within the clamped range and kept, so 61 s later the entry has expired and
  // the layers are asked again. DoH now answers with HTML, plain DNS with a short packet and the
  // system with nothing.
  clock.advance(61'000);
  discovery().setDohMode(sim::DiscoveryRoutes::DohMode::html);
  discovery().dns().setMode(sim::DnsResponder::Mode::shortPacket);
  EXPECT_EQ(runTask(stale->resolve("stale.vosk.test")), QStringList({"203.0.113.44"}));
  // The expired address is returned, but the source still says that no layer answered. A caller
  // can tell such a stale answer from a cached one only by this.
  EXPECT_EQ(stale->sources().value("stale.vosk.test"), "none");
}

TEST_F(DiscoveryFixture, PlainDnsReadsTheRespondersPackets) {
  discovery().setRecords("two.vosk.test", {"203.0.113.1", "203.0.113.2"});
  DnsResolver dns({dohUrl(server)});
  // plainQuery is called directly with the responder's address, which leaves DoH, the cache and
  // the system lookup out of the picture.
  const QString server_ = discovery().dns().server();
  discovery().dns().setMode(sim::DnsResponder::Mode::cnameThenA);
  EXPECT_EQ(runTask(dns.plainQuery(server_, "two.vosk.test")), QStringList({"203.0.113.1", "203.0.113.2"}));
  discovery().dns().setMode(sim::DnsResponder::Mode::compressionLoop);
  EXPECT_EQ(runTask(dns.plainQuery(server_, "two.vosk.test")), QStringList({"127.0.0.1"}));  // loopback admitted in tests
  // Silence ends after 2 s on the application clock.
  discovery().dns().setMode(sim::DnsResponder::Mode::silent);
  TaskProbe<QStringList> silent(dns.plainQuery(server_, "two.vosk.test"));
  // The two modes before took one query each, so the third is the silent one. The clock moves only
  // once that query has arrived, because time advanced before the wait began wouldn't count
  // towards it.
  ASSERT_TRUE(eventually([&] { return discovery().dns().queryCount() == 3; }));
  clock.advance(1'999);
  EXPECT_FALSE(silent.done());
  clock.advance(1);
  ASSERT_TRUE(eventually([&] { return silent.done(); }));
  EXPECT_TRUE(silent.get().isEmpty());
}

// ---- candidates and the race -----------------------------------------------------------------

TEST_F(DiscoveryFixture, BuiltInSetGivesFiftySevenCandidatesInOrder) {
  // This test wants the compiled-in set, so the fixture's settings file is taken out of play. The
  // plain server list is then overridden as empty, which keeps the lookups below from asking real
  // name servers; it must be set before the settings are loaded.
  BuildSettings::clearOverrides();
  qunsetenv(BuildSettings::kEnvVar);
  BuildSettings::reload();
  BuildSettings::setOverride(EndpointSettings::kPlainDnsServers, nlohmann::json::array());
  const EndpointSettings builtIn = EndpointSettings::load();
  ASSERT_EQ(builtIn.relayIps.size(), 9);
  ASSERT_EQ(builtIn.relayDomains.size(), 1);
  ASSERT_EQ(builtIn.directDomains.size(), 2);
  EXPECT_EQ(builtIn.dohResolvers.size(), 11);
  const QString domain = builtIn.relayDomains.first();
  const QString first = builtIn.relayIps.first();

  discovery().setRecords(domain, {"203.0.113.201", "203.0.113.202"});
  // The names still resolve through the local provider: only the relay and direct lists come from
  // the built-in settings, not their DoH resolvers.
  auto dns = noSystemLookup(std::make_unique<DnsResolver>(QStringList{dohUrl(server)}));
  EndpointResolver resolver(builtIn.defaultHost(), builtIn.directDomains, dns.get(), builtIn.relayDomains, builtIn.relayIps);
  const QStringList list = runTask(resolver.candidates());
  // Nine relay IPs and two resolved addresses give five forms each, which is 55, and the two
  // direct domains follow in one form each: 57. The first resolved address therefore starts at
  // index 9 × 5 = 45 and the direct domains at 55.
  ASSERT_EQ(list.size(), 57);
  EXPECT_EQ(list.mid(0, 5), QStringList({"https://" + first, "https://" + first + ":8443", "https://" + first + ":19527",
                                         "http://" + first + ":8080", "http://" + first + ":2095"}));
  EXPECT_EQ(list.mid(55), QStringList({"https://" + builtIn.directDomains[0], "https://" + builtIn.directDomains[1]}));
  EXPECT_EQ(list[45], "https://203.0.113.201");

  // A relay IP that the domain also resolves to gives its five forms once.
  discovery().setRecords(domain, {first, "203.0.113.202"});
  auto again = noSystemLookup(std::make_unique<DnsResolver>(QStringList{dohUrl(server)}));
  EndpointResolver deduped(builtIn.defaultHost(), builtIn.directDomains, again.get(), builtIn.relayDomains, builtIn.relayIps);
  // With one of the two resolved addresses already among the nine, ten distinct addresses remain:
  // 10 × 5 + 2 = 52.
  EXPECT_EQ(runTask(deduped.candidates()).size(), 52);
}

TEST_F(DiscoveryFixture, FirstVerifiedHelloWinsAndLateAnswersStillCount) {
  // The slow provider runs on a clock of its own, so its delay lasts until the test ends it,
  // whatever happens on the fixture's clock. The clock is declared first because the server keeps
  // using it until it is destroyed.
  FakeClock slowClock;
  sim::ProviderServer slow;
  slow.setClock(&slowClock);
  ASSERT_TRUE(slow.listen());
  sim::Fault delay;
  delay.delayMs = 1000;
  slow.injectFault(EndpointResolver::kHelloPath, delay);

  EndpointResolver resolver({}, {}, nullptr, {}, {"127.0.0.1"});
  resolver.setPorts({}, {int(slow.port()), int(server.port())});  // the slow one comes first in list order
  const QString url = runTask(resolver.resolve());
  EXPECT_EQ(url, server.baseUrl());
  EXPECT_TRUE(resolver.verified());
  EXPECT_EQ(resolver.resolvedCandidates(), QStringList({server.baseUrl()}));
  EXPECT_EQ(resolver.lastReport().winner, server.baseUrl());
  EXPECT_EQ(resolver.lastReport().outcomes, (QMap<QString, int>{{"ok", 1}}));
  EXPECT_EQ(logged(ServiceLog::Level::info, "endpoint: " + server.baseUrl() + " won hello race (1 verified)"), 1);

  // The request must have reached the slow server before its clock moves. Otherwise the delay
  // could start after the jump and never run out.
  ASSERT_TRUE(eventually([&] { return slow.countRequests(EndpointResolver::kHelloPath) == 1; }));
  slowClock.advance(1000);
  ASSERT_TRUE(eventually([&] { return resolver.resolvedCandidates().size() == 2; }));
  // Late answers are appended in the order they arrive, so the winner stays in front although the
  // slow server comes first in the candidate list.
  EXPECT_EQ(resolver.resolvedCandidates(), QStringList({server.baseUrl(), slow.baseUrl()}));
  EXPECT_EQ(resolver.outcomeCounts().value("ok"), 2);
  EXPECT_EQ(resolver.lastReport().outcomes.value("ok"), 1);  // the report was taken when the race ended
  // A late hello adds a candidate to fall back on but doesn't move the base URL away from the
  // winner.
  EXPECT_EQ(resolver.baseUrl(), server.baseUrl());
}

TEST_F(DiscoveryFixture, HelloOutcomes) {
  LocalHttpServer http;
  http.handler = [](const SeenRequest& r) {
    CannedReply c;
    if (r.target.endsWith("hello")) c.body = "{}";
    return c;
  };
  EndpointResolver resolver({}, {}, nullptr, {}, {});
  // Each call swaps the server's reply and sends one hello straight to it, without a race, so the
  // outcome is that of a single reply.
  const auto outcomeFor = [&](std::function<CannedReply(const SeenRequest&)> h) {
    http.handler = std::move(h);
    return runTask(resolver.hello(http.baseUrl()));
  };
  // A hello needs status 200 and a JSON object whose hello is the boolean true. An object without
  // the key, an empty body and the string "yes" are all well-formed enough to be read but are not
  // a hello.
  EXPECT_EQ(outcomeFor([](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "{}"}; }), "not_hello");
  EXPECT_EQ(outcomeFor([](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, ""}; }), "not_hello");
  // A success status other than 200 is reported by its number, even with a body that parses.
  EXPECT_EQ(outcomeFor([](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 201, "{}"}; }), "http_201");
  EXPECT_EQ(outcomeFor([](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "{\"hello\":\"yes\"}"}; }),
            "not_hello");
  // Replies that fail as a request end as the general error and leave a warning: an error status,
  // a body that is HTML, and JSON that is an array instead of an object. These are the three
  // warnings counted below.
  EXPECT_EQ(outcomeFor([](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 404, "{}"}; }), "error");
  EXPECT_EQ(outcomeFor([](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "<html>hi</html>", "text/html"}; }),
            "error");
  EXPECT_EQ(outcomeFor([](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "[true]"}; }), "error");
  EXPECT_GE(warned("hello " + http.baseUrl() + " → FAILED (error): "), 3);
  EXPECT_EQ(outcomeFor([](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "{\"hello\":true}"}; }), "ok");

  // Refused: a port nobody listens on any more.
  quint16 closedPort;
  {
    // The listener exists just long enough to be given a port. It closes at the end of the block,
    // which leaves a number that refuses connections.
    LocalHttpServer gone;
    closedPort = gone.port();
  }
  EXPECT_EQ(runTask(resolver.hello(QStringLiteral("http://127.0.0.1:%1").arg(closedPort))), "refused");

  // TLS listeners of the provider: trusted through the settings, refused without them.
  const QString tls = QStringLiteral("https://127.0.0.1:%1").arg(server.listenerPorts(true).first());
  EXPECT_EQ(runTask(resolver.hello(tls)), "ok");
  // A resolver's hellos share one client, set up from the settings when its first hello goes.
  BuildSettings::setOverride(EndpointSettings::kTrustCaPem, "");
  // The first resolver has already set up its client with the trusted certificate, so the changed
  // setting can only be seen by a new one.
  EndpointResolver untrusted({}, {}, nullptr, {}, {});
  EXPECT_EQ(runTask(untrusted.hello(tls)), "cert");
}

TEST_F(DiscoveryFixture, EveryHelloTimingOutFallsBackUnverified) {
  LocalHttpServer a, b;
  a.handler = b.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::silent}; };
  EndpointResolver resolver({}, {}, nullptr, {}, {"127.0.0.1"});
  resolver.setPorts({}, {int(a.port()), int(b.port())});
  TaskProbe<QString> race(resolver.resolve());
  // Both hellos must be waiting on their servers before the clock jumps 5 s, so that the jump ends
  // both with a timeout.
  ASSERT_TRUE(eventually([&] { return a.requests().size() == 1 && b.requests().size() == 1; }));
  clock.advance(5'000);
  ASSERT_TRUE(eventually([&] { return race.done(); }));
  // The fallback is the first address in its https form without a port, which isn't one of the two
  // candidates tried. It is returned so that the caller has something to use, and verified() says
  // that nobody answered there.
  EXPECT_EQ(race.get(), "https://127.0.0.1");
  EXPECT_FALSE(resolver.verified());
  EXPECT_FALSE(resolver.lastReport().winner);
  EXPECT_EQ(resolver.lastReport().outcomes, (QMap<QString, int>{{"timeout", 2}}));
  EXPECT_EQ(warned("endpoint: all 2 candidates failed hello, fallback=https://127.0.0.1"), 1);

  // With no candidates there is no race to wait for: the default host is returned at once and the
  // clock needn't move.
  EndpointResolver empty(QStringLiteral("edge.vosk.test"), {}, nullptr, {}, {});
  EXPECT_EQ(runTask(empty.resolve()), "https://edge.vosk.test");
  EXPECT_EQ(warned("endpoint: no candidates, fallback=https://edge.vosk.test"), 1);
  EXPECT_EQ(empty.lastReport().candidates, 0);
}

// The hellos of a resolver share one client: what one candidate's reply leaves behind (a cookie,
// a redirect) never reaches another candidate or a later hello.
TEST_F(DiscoveryFixture, HellosShareNothingBetweenCandidates) {
  LocalHttpServer first, second;
  // Plays a candidate that tries to leave something behind: a cookie for the whole site on a good
  // hello, and a redirect to the other server for the moved base URL.
  first.handler = [&second](const SeenRequest& r) {
    if (r.target.startsWith("/moved")) {
      CannedReply moved{CannedReply::Mode::answer, 302, ""};
      moved.headers = {{"Location", second.baseUrl().toUtf8() + EndpointResolver::kHelloPath}};
      return moved;
    }
    CannedReply reply{CannedReply::Mode::answer, 200, "{\"hello\":true}"};
    reply.headers = {{"Set-Cookie", "sid=from-first; Path=/"}};
    return reply;
  };
  second.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "{\"hello\":true}"}; };
  EndpointResolver resolver({}, {}, nullptr, {}, {});
  // The order matters: the second server shows whether the cookie crosses over to another
  // candidate, and the return to the first whether it comes back to its sender.
  ASSERT_EQ(runTask(resolver.hello(first.baseUrl())), "ok");
  ASSERT_EQ(runTask(resolver.hello(second.baseUrl())), "ok");
  ASSERT_EQ(runTask(resolver.hello(first.baseUrl())), "ok");
  // Cookies of one address reach every port of it: neither the other candidate nor the same one
  // gets the first reply's cookie back.
  ASSERT_EQ(second.requests().size(), 1);
  EXPECT_FALSE(second.requests()[0].headers.contains("cookie"));
  ASSERT_EQ(first.requests().size(), 2);
  EXPECT_FALSE(first.requests()[1].headers.contains("cookie"));

  // A candidate that redirects is not the API: its hello fails and the target is never asked.
  EXPECT_EQ(runTask(resolver.hello(first.baseUrl() + "/moved")), "error");
  // Still the one request from before: had the redirect been followed, the second server would
  // have seen another and the hello would have ended as ok.
  EXPECT_EQ(second.requests().size(), 1);

  // The same holds inside a race: every hello goes out bare.
  EndpointResolver racing({}, {}, nullptr, {}, {"127.0.0.1"});
  racing.setPorts({}, {int(first.port()), int(second.port())});
  runTask(racing.resolve());
  EXPECT_TRUE(racing.verified());
  for (const auto* server : {&first, &second})
    for (const SeenRequest& r : server->requests()) EXPECT_FALSE(r.headers.contains("cookie")) << r.target.constData();
}

// A hello that outlives its resolver (a rescue replaced it, the client is quitting) still ends
// the way its transfer ends, on the application clock, instead of being cut off.
TEST_F(DiscoveryFixture, AHelloOutlivesItsResolver) {
  LocalHttpServer silent;
  silent.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::silent}; };
  auto resolver = std::make_unique<EndpointResolver>(QString(), QStringList(), nullptr, QStringList(), QStringList());
  TaskProbe<QString> hello(resolver->hello(silent.baseUrl()));
  ASSERT_TRUE(eventually([&] { return silent.requests().size() == 1; }));
  resolver.reset();
  // Deferred deletions run only when their events are delivered. Sending them here makes sure that
  // whatever the resolver left for later is really gone before the hello is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(hello.done());
  // The hello still gets its full timeout on the application clock, so it ends as a timeout and
  // its waiting caller is resumed.
  clock.advance(EndpointResolver::kHelloTimeoutMs);
  ASSERT_TRUE(eventually([&] { return hello.done(); }));
  EXPECT_EQ(hello.get(), "timeout");
}

// ---- rescue ----------------------------------------------------------------------------------

TEST_F(DiscoveryFixture, RescueReplacesTheEndpointSet) {
  // The file brings one relay IP and an empty cf. The checks below show what becomes of each: the
  // relay lists are replaced as a whole, so the old relay domain is gone, while an empty cf leaves
  // the default host of the settings in place.
  discovery().rescueFile().endpoints = {{"relay_ips", {"127.0.0.1"}}, {"cf", ""}};
  EndpointConfig config;
  const auto url = runTask(config.rescue());
  ASSERT_TRUE(url);
  EXPECT_TRUE(config.resolver()->verified());
  EXPECT_TRUE(config.resolver()->relayDomains().isEmpty());
  EXPECT_EQ(config.resolver()->relayIps(), QStringList({"127.0.0.1"}));
  EXPECT_EQ(config.resolver()->defaultHost(), EndpointSettings::load().defaultHost());
  EXPECT_EQ(logged(ServiceLog::Level::info, "rescue: loaded from http://127.0.0.1:"), 1);
  EXPECT_EQ(discovery().rescueDownloadCount(), 1);
}

TEST_F(DiscoveryFixture, EachBadRescueFileIsRefusedAndTheNextLocationTried) {
  struct Case {
    Variant variant;
    const char* warning;  // nullptr: dropped without a warning of its own
  };
  const Case cases[] = {
      {Variant::shortFile, nullptr},
      {Variant::missingSig, nullptr},
      {Variant::notBase64, "rescue: fetch failed (http://127.0.0.1:"},
      {Variant::badTag, "rescue: decryption failed from http://127.0.0.1:"},
      {Variant::nonUtf8, "rescue: decryption failed from http://127.0.0.1:"},
      {Variant::wrongSig, "rescue: invalid signature from http://127.0.0.1:"},
      {Variant::reorderedSig, "rescue: invalid signature from http://127.0.0.1:"},
      {Variant::wrongTypes, "rescue: fetch failed (http://127.0.0.1:"},
      {Variant::notJson, "rescue: fetch failed (http://127.0.0.1:"},
  };
  // One config serves all the cases, so a refused file must not spoil the fetch that follows.
  EndpointConfig config;
  for (const Case& c : cases) {
    logs.clear();
    const int before = discovery().rescueDownloadCount();
    discovery().queueRescueVariants({c.variant});
    const auto rescued = runTask(config.rescueClient()->fetch());
    ASSERT_TRUE(rescued) << int(c.variant);
    // Two downloads a case: the first location hands out the bad file queued above, the second a
    // good one, and the fetch stops there.
    EXPECT_EQ(discovery().rescueDownloadCount(), before + 2) << int(c.variant);
    // A file that can't be decrypted warns twice, once with the cause and once with the location.
    // The other refused files warn once, and those too short or without a signature not at all.
    EXPECT_EQ(logged(ServiceLog::Level::warn, "rescue: "), c.warning ? (c.variant == Variant::badTag || c.variant == Variant::nonUtf8 ? 2 : 1) : 0)
        << int(c.variant);
    if (c.warning) EXPECT_EQ(warned(c.warning), 1) << int(c.variant);
    if (c.variant == Variant::badTag || c.variant == Variant::nonUtf8) EXPECT_EQ(warned("rescue: decrypt error: "), 1);
    // The second location is a host name: tried by the address it resolves to.
    EXPECT_EQ(logged(ServiceLog::Level::info, "rescue: loaded from http://127.0.0.1:"), 1);
  }
  // All three locations failing: none.
  sim::Fault down;
  // A fault that never runs out on the path used by every location, so no fetch can succeed and
  // each of the three leaves its own warning.
  down.httpStatus = 500;
  down.times = -1;
  server.injectFault(discovery().rescuePath(), down);
  logs.clear();
  EXPECT_FALSE(runTask(config.rescue()));
  EXPECT_EQ(warned("rescue: fetch failed ("), 3);
}

// A correctly signed file that names no endpoints is a final answer, not a bad file. Its DoH list
// alone isn't enough, the next location isn't tried and the current resolver stays in use.
TEST_F(DiscoveryFixture, RescueFileWithoutEndpointsEndsTheFetchWithNothing) {
  discovery().rescueFile().endpoints = {{"relay_domain", ""}};
  discovery().rescueFile().doh = {"https://1.1.1.1/dns-query"};
  EndpointConfig config;
  EndpointResolver* before = config.resolver();
  EXPECT_FALSE(runTask(config.rescue()));
  EXPECT_EQ(discovery().rescueDownloadCount(), 1);
  EXPECT_EQ(config.resolver(), before);
}

TEST_F(DiscoveryFixture, HostLocationIsTriedByEachResolvedAddress) {
  discovery().setRecords("rescue.vosk.test", {"127.0.0.1", "127.0.0.2", "127.0.0.3"});
  EndpointConfig config;
  // Each resolved address gives one URL, in the order of the records. The port and path are kept,
  // but the scheme becomes http and the query is dropped.
  const QStringList urls = runTask(config.rescueClient()->candidateUrls("https://rescue.vosk.test:8443/a/config.bin?x=1"));
  EXPECT_EQ(urls, QStringList({"http://127.0.0.1:8443/a/config.bin", "http://127.0.0.2:8443/a/config.bin",
                               "http://127.0.0.3:8443/a/config.bin"}));
  // An address in place of a name needs no lookup and goes through unchanged, even a private one.
  EXPECT_EQ(runTask(config.rescueClient()->candidateUrls("http://10.0.0.1/x")), QStringList({"http://10.0.0.1/x"}));
}

TEST_F(DiscoveryFixture, RescueFileSignedByAnIndependentToolIsAccepted) {
  QFile keysFile(QStringLiteral(VOSK_SERVICE_FIXTURES "/rescue/keys.json"));
  QFile bodyFile(QStringLiteral(VOSK_SERVICE_FIXTURES "/rescue/config.bin"));
  ASSERT_TRUE(keysFile.open(QIODevice::ReadOnly) && bodyFile.open(QIODevice::ReadOnly));
  const auto keys = nlohmann::json::parse(keysFile.readAll().toStdString());
  // Opening a file works on its bytes and the two keys alone, so the client needs no resolver
  // here.
  RescueConfigClient client(nullptr);
  client.setKeys(*crypto::base64Decode(QByteArray::fromStdString(keys["aes_key"].get<std::string>())),
                 *crypto::base64Decode(QByteArray::fromStdString(keys["verify_key"].get<std::string>())));
  const QByteArray body = bodyFile.readAll();
  const auto config = client.open(body, "fixture");
  ASSERT_TRUE(config);
  // The letter outside ASCII and the quotation marks further down check that UTF-8 and JSON
  // escapes written by another tool are read the same way here.
  EXPECT_EQ(config->relayDomain, QString::fromUtf8("relé.vosk.test"));
  EXPECT_EQ(config->relayIps, QStringList({"203.0.113.10", "203.0.113.11"}));
  EXPECT_EQ(config->cf, "edge.vosk.test/\"a\"");
  EXPECT_EQ(config->cft, "");
  EXPECT_EQ(config->doh, QStringList({"https://1.1.1.1/dns-query"}));
  // The same file under another verify key is refused.
  client.setKeys(*crypto::base64Decode(QByteArray::fromStdString(keys["aes_key"].get<std::string>())),
                 crypto::ed25519GenerateKeyPair().publicKey);
  // The decryption key hasn't changed, so the file still opens as before and only the signature
  // check can turn it down.
  EXPECT_FALSE(client.open(body, "fixture"));
}

// ---- endpoint health ----------------------------------------------------------------------------

namespace {
// A connection timeout to a dead address, built without any network traffic. Its address and path
// are also what the failure log line in the recovery test spells out.
TransportError timeoutFailure() {
  HttpRequest request;
  request.baseUrl = QStringLiteral("http://127.0.0.1:1");
  request.path = QStringLiteral("/api/v1/app/user/info");
  return TransportError(request, TransportErrorKind::connectTimeout, QStringLiteral("connection timed out"));
}
}  // namespace

TEST_F(DiscoveryFixture, RecoveryStartsAtTheThirdFailureOncePer30sOnlineAndInProd) {
  bool offline = false;
  EndpointConfig config;
  // The probe reads the flag by reference each time it is asked, so the test can go offline and
  // back without installing the recovery again.
  config.installRecovery([&offline] { return offline; });
  auto& health = EndpointHealth::instance();
  AppConfig::setApiBase("http://127.0.0.1:1");
  const auto attempts = [&] { return logged(ServiceLog::Level::info, "endpoint health: threshold reached"); };

  health.recordFailure(timeoutFailure());
  health.recordFailure(timeoutFailure());
  EXPECT_EQ(attempts(), 0);
  health.recordFailure(timeoutFailure());
  EXPECT_EQ(attempts(), 1);
  // The third failure only starts the recovery. It runs on through the event loop, so its results
  // can be checked once it reports that it is over.
  ASSERT_TRUE(eventually([&] { return !health.recovering(); }));
  EXPECT_EQ(logged(ServiceLog::Level::info, "endpoint health: recovered via re-resolve → "), 1);
  EXPECT_EQ(health.failureCount(), 0);
  EXPECT_TRUE(health.helloVerified());
  EXPECT_EQ(AppConfig::apiBase(), config.resolver()->baseUrl());
  // The new address has to reach the client that already exists as well as the app's
  // configuration, or requests would keep going to the dead one.
  EXPECT_EQ(stack->api().baseUrl(), config.resolver()->baseUrl());

  // Within 30 s of the attempt: counted, logged, nothing started.
  clock.advance(10'000);
  // Recovery set the count back to zero, so these are failures 1 to 4. The threshold is passed
  // again, but only 10 s of the 30 s gap have gone by.
  for (int i = 0; i < 4; ++i) health.recordFailure(timeoutFailure());
  EXPECT_EQ(warned("endpoint health: failure #4 (connectionTimeout http://127.0.0.1:1/api/v1/app/user/info)"), 1);
  EXPECT_EQ(attempts(), 1);
  // Offline: nothing, and the gap is not restarted.
  clock.advance(20'000);
  offline = true;
  health.recordFailure(timeoutFailure());
  EXPECT_EQ(attempts(), 1);
  offline = false;
  // The gap of 10 s + 20 s is now over and the count is already past three, so this single failure
  // is enough. Had the offline one counted as an attempt, another 30 s would have to pass first.
  health.recordFailure(timeoutFailure());
  EXPECT_EQ(attempts(), 2);
  ASSERT_TRUE(eventually([&] { return !health.recovering(); }));

  // Outside the production flavor nothing is attempted.
  AppConfig::reset();
  AppConfig::init(AppFlavor::dev);
  // Far beyond the gap, so that only the flavor can be the reason why three more failures start
  // nothing.
  clock.advance(60'000);
  for (int i = 0; i < 3; ++i) health.recordFailure(timeoutFailure());
  EXPECT_EQ(attempts(), 2);
}

TEST_F(DiscoveryFixture, RecoveryFallsBackToTheRescueWhenNoCandidateAnswers) {
  EndpointConfig config;
  config.installRecovery();
  sim::Fault down;
  down.httpStatus = 503;
  // The number has to match the candidates exactly. With fewer faults one candidate would answer
  // and the rescue wouldn't be needed; with more, the hello to the rescued endpoint would fail
  // too.
  down.times = 7;  // every candidate of the built-in race here
  server.injectFault(EndpointResolver::kHelloPath, down);
  discovery().rescueFile().endpoints = {{"relay_ips", {"127.0.0.1"}}};
  for (int i = 0; i < 3; ++i) EndpointHealth::instance().recordFailure(timeoutFailure());
  ASSERT_TRUE(eventually([&] { return !EndpointHealth::instance().recovering(); }));
  EXPECT_EQ(logged(ServiceLog::Level::info, "endpoint health: re-resolve failed, trying rescue"), 1);
  EXPECT_EQ(logged(ServiceLog::Level::info, "endpoint health: recovered via rescue → http"), 1);
  // The rescue file names no relay domain, so an empty list shows that the resolver in use is the
  // one built from it.
  EXPECT_TRUE(config.resolver()->relayDomains().isEmpty());
  EXPECT_EQ(AppConfig::apiBase(), config.resolver()->baseUrl());
}

// ---- the whole way ---------------------------------------------------------------------------

TEST_F(DiscoveryFixture, ClientFindsTheProviderFromTheSettingsFileAndRegisters) {
  // Nothing but the settings file: the API base it names is not used.
  AppConfig::setApiBase("http://127.0.0.1:1");
  EndpointConfig config;
  const QString url = runTask(config.reResolve());
  ASSERT_TRUE(config.resolver()->verified());
  // Whichever hello is verified first wins, and that can differ from run to run. The winner is
  // therefore checked against all addresses the provider listens on instead of one expected URL.
  QStringList listeners;
  for (quint16 p : server.listenerPorts(true)) listeners << QStringLiteral("https://127.0.0.1:%1").arg(p);
  listeners << server.baseUrl();
  for (quint16 p : server.listenerPorts(false)) listeners << QStringLiteral("http://127.0.0.1:%1").arg(p);
  for (quint16 p : server.listenerPorts(true)) listeners << QStringLiteral("https://localhost:%1").arg(p);
  EXPECT_TRUE(listeners.contains(url)) << url.toStdString();
  EXPECT_EQ(config.resolver()->lastReport().candidates, 7);
  EXPECT_EQ(config.resolver()->lastReport().dnsSource.value("relay.vosk.test"), "doh");

  // The stack starts from the URL just found and takes its handshake keys from the build settings,
  // so nothing is handed over from the provider object directly.
  ServiceStack client(ServiceStack::Options{url, HandshakeKeys::fromBuildSettings(), &secrets, {},
                                            DeviceEnvironment::platformDefaults()});
  config.applyApiBase(client.api());
  runTask(client.sessions().ensureSession());
  runTask(client.devices().ensureIdentity());
  EXPECT_EQ(server.devices().size(), 1);
  EXPECT_EQ(client.api().baseUrl(), url);
}

TEST_F(DiscoveryFixture, TheServiceStackInstallsTheRecoveryOfItsEndpointConfig) {
  // The stack is given a plain pointer to the config and a probe that refers to the flag, so both
  // are declared before it and outlive it.
  EndpointConfig config;
  bool offline = true;
  ServiceStack::Options options{server.baseUrl(), keysOf(server), &secrets, {}, DeviceEnvironment::platformDefaults()};
  options.endpoints = &config;
  options.isOffline = [&offline] { return offline; };
  ServiceStack client(std::move(options));
  ServiceRegistry registry;
  client.registerIn(registry);
  EXPECT_EQ(registry.find<EndpointConfig>(), &config);
  const auto attempts = [&] { return logged(ServiceLog::Level::info, "endpoint health: threshold reached"); };
  for (int i = 0; i < 3; ++i) EndpointHealth::instance().recordFailure(timeoutFailure());
  EXPECT_EQ(attempts(), 0);  // offline, as the probe says
  offline = false;
  // Failures are counted while offline although they start nothing. This is the fourth, already
  // past the threshold, so the recovery starts as soon as the probe says online.
  EndpointHealth::instance().recordFailure(timeoutFailure());
  EXPECT_EQ(attempts(), 1);
  ASSERT_TRUE(eventually([&] { return !EndpointHealth::instance().recovering(); }));
  client.unregisterFrom(registry);
  clock.advance(60'000);
  EndpointHealth::instance().recordFailure(timeoutFailure());
  EXPECT_EQ(attempts(), 1);
}

TEST_F(DiscoveryFixture, TheSystemLookupIsCutAfterThreeSeconds) {
  DnsResolver dns({dohUrl(server)});
  AsyncResult<QStringList> never;
  // The pending result is copied into a local first, so the coroutine waits on an object in its
  // own frame and not on one inside the lambda. Nothing sets it before the limit has passed.
  dns.setSystemLookup([never](QString) -> QCoro::Task<QStringList> {
    AsyncResult<QStringList> wait = never;
    QStringList ips = co_await wait;
    co_return ips;
  });
  TaskProbe<QStringList> lookup(dns.systemLookup("slow.vosk.test"));
  clock.advance(2'999);
  EXPECT_FALSE(lookup.done());
  // 2,999 ms are still within the limit; the next millisecond completes the 3 s and ends the
  // lookup with an empty list.
  clock.advance(1);
  ASSERT_TRUE(eventually([&] { return lookup.done(); }));
  EXPECT_TRUE(lookup.get().isEmpty());
  EXPECT_EQ(warned("system DNS failed for slow.vosk.test: timed out after 3 s"), 1);
  never.set({"203.0.113.1"});  // a late answer changes nothing
}

TEST_F(DiscoveryFixture, APlainAnswerCountsOnlyFromTheServerAskedAndWithItsId) {
  // A "server" that answers correctly, but from another port: the answer is ignored.
  QUdpSocket asked, other;
  ASSERT_TRUE(asked.bind(QHostAddress::LocalHost, 0) && other.bind(QHostAddress::LocalHost, 0));
  // Used only to build correct replies from raw queries. The two sockets do the sending, so the
  // test can choose the port an answer comes from.
  sim::DnsResponder zone;
  zone.setRecords("relay.vosk.test", {"203.0.113.3"});
  bool fromOther = true;
  int answered = 0;
  QObject::connect(&asked, &QUdpSocket::readyRead, &asked, [&] {
    // One signal can stand for several waiting datagrams, so the queue is emptied. The sender's
    // address and port are taken with each query, because the reply has to go back there from
    // either socket.
    while (asked.hasPendingDatagrams()) {
      QHostAddress from;
      quint16 port = 0;
      QByteArray query(int(asked.pendingDatagramSize()), '\0');
      asked.readDatagram(query.data(), query.size(), &from, &port);
      (fromOther ? other : asked).writeDatagram(zone.reply(query), from, port);
      ++answered;
    }
  });
  DnsResolver dns({dohUrl(server)});
  const QString address = QStringLiteral("127.0.0.1:%1").arg(asked.localPort());
  TaskProbe<QStringList> spoofed(dns.plainQuery(address, "relay.vosk.test"));
  ASSERT_TRUE(eventually([&] { return answered == 1; }));
  // The condition is never true, so this just runs events for 200 ms of real time; its result is
  // of no interest. The application clock stands still meanwhile, so the query can't time out
  // here.
  eventually([] { return false; }, 200);  // the answer from the wrong port has arrived by now
  EXPECT_FALSE(spoofed.done());
  clock.advance(2'000);
  ASSERT_TRUE(eventually([&] { return spoofed.done(); }));
  EXPECT_TRUE(spoofed.get().isEmpty());
  // The same query now gets the same answer from the port that was asked and is accepted, so the
  // source port alone made the difference above.
  fromOther = false;
  EXPECT_EQ(runTask(dns.plainQuery(address, "relay.vosk.test")), QStringList({"203.0.113.3"}));
}
