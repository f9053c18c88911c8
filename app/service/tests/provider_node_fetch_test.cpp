// The node list request with the core's seal key id, the one shared read of that id, and the
// retries of a failed fetch, against the local provider.
#include "app/service/data/node_api.h"
#include "app/service/data/node_fetch_retry.h"
#include "app/service/data/node_repository.h"
#include "app/service/data/seal_key_channel.h"
#include "app/service/data/seal_key_store.h"
#include "app/service/models/format_error.h"
#include "app/service/models/json_type_error.h"
#include "app/foundation/state_error.h"
#include "service_fixture.h"
#include "sim/common/sealed_payload.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Follows a node list from the request body through NodeApi and NodeRepository to the parsed
// nodes, then through NodeFetchRetry, which repeats a failed repository fetch. SealKeyStore is
// tested apart from these, on a fake channel whose answer, delay and failure the test sets. Time
// is a fake clock: a test waits in real time until the code has armed its timer, and only then
// advances the clock. Advancing earlier would spend the time before the pause had begun.
constexpr const char* kNodes = "/api/v1/app/subscribe/nodes";

// The VPN channel's getSealKeyId, answered when the test says so.
class FakeSealKeyChannel : public SealKeyChannel {
 public:
  int calls = 0;
  QString reply = QString::fromLatin1(sim::kDefaultSealKeyId);
  bool fail = false;
  qint64 delayMs = 0;
  // The call is counted before the delay, so calls also includes those still waiting. The fail
  // flag and the reply are read after the delay, so a change made meanwhile takes effect.
  QCoro::Task<QString> getSealKeyId() override {
    ++calls;
    // Sleeps on the current Clock, so a FakeClock::Scope in the test decides when the answer
    // comes.
    if (delayMs > 0) co_await Clock::instance().sleep(delayMs);
    if (fail) throw std::runtime_error("LibvoskNotLoaded");
    co_return QString(reply);
  }
};

class NodeFetchTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    signIn();
    api = std::make_unique<NodeApi>(&stack->api());
    repository = std::make_unique<NodeRepository>(api.get());
  }
  // The fault answers the next `times` requests to the path it is injected for; later requests get
  // the normal reply.
  sim::Fault status(int code, int times = 1) {
    sim::Fault f;
    f.httpStatus = code;
    f.times = times;
    return f;
  }
  // The fetch failed and now waits `ms` before its next attempt.
  bool pauseArmed(qint64 ms) {
    // The due time is taken from the current fake time, so this must be called before the clock
    // moves on. The 5000 ms limit is real time for the reply to arrive and the timer to be set.
    const qint64 due = clock.monotonicMs() + ms;
    return detail::spinUntil([&] { return clock.hasTimerDueAt(due); }, 5000);
  }
  // Returns the text of an exception of type E. Another exception type escapes and fails the test,
  // and a fetch that succeeds gives "(no failure)", which matches none of the expected texts.
  template <typename E>
  QString failureOf(QCoro::Task<NodeListResult> task) {
    try {
      runTask(std::move(task));
    } catch (const E& e) {
      return QString::fromUtf8(e.what());
    }
    return "(no failure)";
  }

  std::unique_ptr<NodeApi> api;
  std::unique_ptr<NodeRepository> repository;
  const QString key = QString::fromLatin1(sim::kDefaultSealKeyId);
};

}  // namespace

// An empty stack name and a country that is absent or empty each leave their key out. The compact
// text is compared, so the order of the keys counts as well.
TEST(NodeApiTest, BodyCarriesOnlyTheKeysWithValues) {
  EXPECT_EQ(JsonText::compact(NodeApi::body("dual", "k1", std::nullopt)), R"({"core_key_id":"k1","client_stack":"dual"})");
  EXPECT_EQ(JsonText::compact(NodeApi::body("", "k1", QString())), R"({"core_key_id":"k1"})");
  EXPECT_EQ(JsonText::compact(NodeApi::body("v4", "k1", QString("JP"))),
            R"({"core_key_id":"k1","country":"JP","client_stack":"v4"})");
}

TEST_F(NodeFetchTest, FetchesSealedNodesForTheCoresKey) {
  const NodeListResult r = runTask(repository->fetch("dual", key, QString("JP")));
  EXPECT_EQ(server.requestsTo(kNodes)[0].plainBody, R"({"core_key_id":"sim-seal-key-1","country":"JP","client_stack":"dual"})");
  ASSERT_GE(r.nodes.size(), 30);
  EXPECT_FALSE(r.stackFallback);
  QSet<QString> countries;
  for (const ServerNode& n : r.nodes) {
    countries.insert(ServerNode::countryCode(n));
    ASSERT_TRUE(n.sealed);
    // The stand-in core opens what the provider sealed for it.
    std::string why;
    // The node keeps its sealed part in another JSON type than the simulator uses, so it goes
    // through text to be opened.
    const auto sealed = sim::json::Parse(n.sealed->dump());
    ASSERT_TRUE(sealed);
    // The request named this key id, so the same id must open every node in the reply.
    const auto target = sim::OpenSealedPayload(*sealed, key.toStdString(), &why);
    ASSERT_TRUE(target) << why;
    EXPECT_EQ(target->host, "127.0.0.1");
  }
  EXPECT_GE(countries.size(), 5);

  const NodeListResult v6 = runTask(repository->fetch("v6", key, std::nullopt));
  EXPECT_LT(v6.nodes.size(), r.nodes.size());
  for (const ServerNode& n : v6.nodes) EXPECT_TRUE(n.ipv6);

  // A provider without IPv6 nodes answers for IPv4 and says so.
  for (auto& n : server.store("nodes")["nodes"]) n["ipv6"] = false;
  // With each ipv6 flag now false, a v6 request gets the whole list, as many nodes as the dual
  // request got, with stackFallback set to tell it from a real v6 answer.
  const NodeListResult fallback = runTask(repository->fetch("v6", key, std::nullopt));
  EXPECT_TRUE(fallback.stackFallback);
  EXPECT_EQ(fallback.nodes.size(), r.nodes.size());
}

// Each kind of bad reply has its own exception type: StateError for data of the wrong shape,
// FormatError for a missing list and JsonTypeError for a field of the wrong type. An empty list is
// a valid answer and does not fail.
TEST_F(NodeFetchTest, BadRepliesFailTheFetch) {
  sim::Fault malformed;
  malformed.kind = sim::Fault::Kind::malformedData;
  server.injectFault(kNodes, malformed);
  EXPECT_TRUE(failureOf<StateError>(repository->fetch("v4", key, std::nullopt)).startsWith("Invalid response: {"));

  sim::Fault noNodes;
  // A null list is treated like an absent one.
  noNodes.dataPatch = {{"nodes", nullptr}};
  server.injectFault(kNodes, noNodes);
  EXPECT_EQ(failureOf<FormatError>(repository->fetch("v4", key, std::nullopt)), "subscribe/nodes: nodes missing");

  // This changes the server's stored data and not a single reply, so it lasts until the next
  // assignment replaces the list. One bad field fails the whole fetch, and the error gives its
  // path.
  server.store("nodes")["nodes"][3]["country"] = 86;
  EXPECT_TRUE(failureOf<JsonTypeError>(repository->fetch("v4", key, std::nullopt)).contains("nodes[3].country"));
  server.store("nodes")["nodes"] = nlohmann::json::array();
  EXPECT_TRUE(runTask(repository->fetch("v4", key, std::nullopt)).nodes.isEmpty());
}

TEST_F(NodeFetchTest, RetriesTwiceForPassingFailuresOnly) {
  // Two 502s: tried again after 0.8 s and then 2 s.
  server.injectFault(kNodes, status(502, 2));
  // The probe lets the fetch run while the test moves the clock. runTask would wait for an end
  // that cannot come while the clock stands still.
  TaskProbe<NodeListResult> fetch(NodeFetchRetry::fetch(repository.get(), "dual", key, std::nullopt, {}));
  ASSERT_TRUE(pauseArmed(800));
  // One millisecond short of the pause there must still be only the first request. The second goes
  // out at 800 ms and the third at 2800 ms, since the 2 s pause counts from the second failure.
  clock.advance(799);
  EXPECT_EQ(count(kNodes), 1);
  clock.advance(1);
  ASSERT_TRUE(pauseArmed(2'000));
  clock.advance(1'999);
  EXPECT_EQ(count(kNodes), 2);
  clock.advance(1);
  ASSERT_TRUE(detail::spinUntil([&] { return fetch.done(); }, 5000));
  EXPECT_FALSE(fetch.get().nodes.isEmpty());

  // Three failures: the third is passed on.
  server.clearRequests();
  server.injectFault(kNodes, status(503, 3));
  TaskProbe<NodeListResult> failing(NodeFetchRetry::fetch(repository.get(), "dual", key, std::nullopt, {}));
  ASSERT_TRUE(pauseArmed(800));
  clock.advance(800);
  ASSERT_TRUE(pauseArmed(2'000));
  clock.advance(2'000);
  ASSERT_TRUE(detail::spinUntil([&] { return failing.done(); }, 5000));
  EXPECT_TRUE(failing.failed());
  // Three requests are the limit: the first and two retries.
  EXPECT_EQ(count(kNodes), 3);

  // An error the provider meant (a 400 with a code) and a bad reply are not retried.
  server.clearRequests();
  sim::Fault refused;
  refused.errorCode = "APP_PARAM_INVALID";
  server.injectFault(kNodes, refused);
  EXPECT_THROW(runTask(NodeFetchRetry::fetch(repository.get(), "dual", key, std::nullopt, {})), std::exception);
  sim::Fault malformed;
  malformed.kind = sim::Fault::Kind::malformedData;
  server.injectFault(kNodes, malformed);
  EXPECT_THROW(runTask(NodeFetchRetry::fetch(repository.get(), "dual", key, std::nullopt, {})), StateError);
  // One request for the refusal and one for the malformed reply, so neither was repeated. Both
  // calls also end without the clock being moved, which a pause would have needed.
  EXPECT_EQ(count(kNodes), 2);
}

// The callback is asked again after the pause. It was still true when the pause was armed, yet the
// second request is not sent, and the caller gets the first failure.
TEST_F(NodeFetchTest, NoRetryOnceTheCallerMovedOn) {
  server.injectFault(kNodes, status(504, 2));
  bool current = true;
  TaskProbe<NodeListResult> fetch(NodeFetchRetry::fetch(repository.get(), "v4", key, std::nullopt, [&] { return current; }));
  ASSERT_TRUE(pauseArmed(800));
  current = false;  // signed out during the pause
  clock.advance(800);
  ASSERT_TRUE(detail::spinUntil([&] { return fetch.done(); }, 5000));
  EXPECT_TRUE(fetch.failed());
  EXPECT_EQ(count(kNodes), 1);
}

TEST(SealKeyStoreTest, OneChannelCallForConcurrentCallersAndNoneOnceKnown) {
  FakeClock clock;
  FakeClock::Scope scope(clock);
  FakeSealKeyChannel channel;
  channel.delayMs = 100;
  SealKeyStore store(&channel);
  TaskProbe<void> a(store.ensure());
  TaskProbe<void> b(store.ensure());
  // The second caller arrives while the first call is still asleep and waits for that one instead
  // of making its own.
  EXPECT_EQ(channel.calls, 1);
  clock.advance(100);
  ASSERT_TRUE(detail::spinUntil([&] { return a.done() && b.done(); }, 5000));
  EXPECT_EQ(store.keyId(), QString::fromLatin1(sim::kDefaultSealKeyId));
  // The id is known now, so this returns without going to the channel.
  runTask(store.ensure());
  EXPECT_EQ(channel.calls, 1);
}

// In each case here ensure ends without an exception, which runTask would pass on. A caller learns
// of the failure only from the missing id and has to check for it.
TEST(SealKeyStoreTest, FailuresAndTimeOutsLeaveTheIdUnknownAndTheNextCallerTriesAgain) {
  FakeClock clock;
  FakeClock::Scope scope(clock);
  FakeSealKeyChannel channel;
  channel.fail = true;
  SealKeyStore store(&channel);
  runTask(store.ensure());
  EXPECT_FALSE(store.keyId());
  channel.fail = false;
  channel.reply = "";
  runTask(store.ensure());  // an empty id is not kept
  EXPECT_FALSE(store.hasKeyId());
  EXPECT_EQ(channel.calls, 2);

  channel.reply = "k2";
  channel.delayMs = 60'000;
  TaskProbe<void> slow(store.ensure());
  // The channel would answer after 60 s, but the store has given up by 10 s, so a core that hangs
  // cannot hold its callers for longer.
  clock.advance(10'000);
  ASSERT_TRUE(detail::spinUntil([&] { return slow.done(); }, 5000));
  EXPECT_FALSE(store.hasKeyId());
  // One call each for the exception, the empty id and the slow answer: a failure is not remembered
  // as an answer.
  EXPECT_EQ(channel.calls, 3);

  SealKeyStore unwired;  // no channel registered: gives up at once
  runTask(unwired.ensure());
  EXPECT_FALSE(unwired.keyId());
}
