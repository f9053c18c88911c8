// The same provider reached over plain HTTP and over HTTPS (a TLS front before it): what the
// certificate check vouches for over HTTPS, the protocol's own signature and seal must vouch for
// over plain HTTP.
#include "service_fixture.h"
#include "tls_fixture.h"

using namespace vosk;
using namespace vosk::test;
using Kind = sim::Fault::Kind;

namespace {

// Runs each test once over plain HTTP and once through a TLS front that stands before the same
// simulated server. For HTTPS, SetUp builds the plain fixture first and then replaces its stack
// with one aimed at the front. A test injects a fault for a path, sends a request through post or
// failure, and branches on https() where the outcomes differ. Requests are counted on the server
// itself, so the counts mean the same on both bases.
class ProviderOverBothBases : public ServiceFixture, public ::testing::WithParamInterface<bool> {
 protected:
  SelfSigned identity;
  std::unique_ptr<TlsFront> front;

  bool https() const { return GetParam(); }

  void SetUp() override {
    ServiceFixture::SetUp();
    if (!https()) return;
    identity = SelfSigned::make();
    front = std::make_unique<TlsFront>(identity, server.port());
    // The old stack leaves the registry while it still exists, because the assignment below
    // destroys it.
    stack->unregisterFrom(ServiceRegistry::instance());
    AppConfig::setApiBase(front->baseUrl());
    stack = std::make_unique<ServiceStack>(
        ServiceStack::Options{front->baseUrl(), keysOf(server), &secrets, {}, DeviceEnvironment::platformDefaults()});
    // The certificate is self-signed, so no system authority vouches for it. Each of the three
    // clients has its own HTTP layer and needs this trust before its first request, or its TLS
    // connection would be refused.
    const QSslConfiguration trust = trusting(identity.certificate);
    stack->api().http().setSslConfiguration(trust);
    stack->handshakeClient().http().setSslConfiguration(trust);
    stack->deviceClient().http().setSslConfiguration(trust);
    stack->registerIn(ServiceRegistry::instance());
  }

  // The front goes last, so it is still up while the base fixture shuts down. Over plain HTTP it
  // is null and the reset does nothing.
  void TearDown() override {
    ServiceFixture::TearDown();
    front.reset();
  }
};

INSTANTIATE_TEST_SUITE_P(Bases, ProviderOverBothBases, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Https" : "Http"; });

// No session exists yet, so the first echo request has to shake hands and runs into the fault.
TEST_P(ProviderOverBothBases, UnsignedHandshakeIsAcceptedOnlyOverHttps) {
  EXPECT_EQ(stack->api().baseUrl().startsWith("https://"), https());
  sim::Fault unsignedReply;
  unsignedReply.kind = Kind::plainEnvelope;
  server.injectFault("/api/v1/app/handshake/init", unsignedReply);
  if (https()) {
    const HttpResponse r = post(kEcho, Json{{"over", "tls"}});
    EXPECT_EQ(r.body["data"]["body"]["over"], "tls");
    EXPECT_EQ(handshakes(), 1);
    ASSERT_TRUE(stack->sessions().session());
    // The session agreed without a signature seals like any other.
    EXPECT_EQ(server.requestsTo(kEcho)[0].sessionId, stack->sessions().session()->sessionId);
  } else {
    const TransportError e = failure(kEcho);
    EXPECT_EQ(api(e).message(), "handshake not signed (plaintext requires signature)");
    // The failed handshake stops the call before the echo request is sent.
    EXPECT_EQ(count(kEcho), 0);
    EXPECT_FALSE(stack->sessions().session());
  }
}

TEST_P(ProviderOverBothBases, PlainReplyToASealedRequestReachesTheCallerOnlyOverHttps) {
  // This request agrees the session, so the fault below meets a sealed request and not a
  // handshake.
  post(kEcho);
  sim::Fault plain;
  plain.kind = Kind::plainEnvelope;
  server.injectFault(kEcho, plain);
  if (https()) {
    const HttpResponse r = post(kEcho, Json{{"n", 7}});
    EXPECT_EQ(r.body["data"]["body"]["n"], 7);  // unchanged: no envelope keys, no wrapper
    EXPECT_FALSE(r.body.contains("c"));
    EXPECT_FALSE(logged(ServiceLog::Level::error, "AppEnvelope decrypt failed"));
  } else {
    const TransportError e = failure(kEcho, Json{{"n", 7}});
    EXPECT_EQ(api(e).message(), "plain response to sealed request");
    EXPECT_TRUE(logged(ServiceLog::Level::error, "AppEnvelope decrypt failed"));
  }
  // A sealed reply is opened as before, and a tampered one is refused on both bases.
  EXPECT_EQ(post(kEcho, Json{{"n", 8}}).body["data"]["body"]["n"], 8);
  sim::Fault corrupt;
  corrupt.kind = Kind::corruptEnvelope;
  server.injectFault(kEcho, corrupt);
  EXPECT_EQ(api(failure(kEcho)).message(), "decrypt failed: authentication tag mismatch");
}

// The first failure leaves no session behind, so the second call shakes hands again. By then the
// fault is used up and the signature is good, but the client's keys no longer include the
// server's, and the error names the key id instead.
TEST_P(ProviderOverBothBases, BadOrUntrustedSignaturesAreRefusedOnBothBases) {
  sim::Fault spoiled;
  spoiled.kind = Kind::corruptEnvelope;
  server.injectFault("/api/v1/app/handshake/init", spoiled);
  EXPECT_EQ(api(failure(kEcho)).message(), "handshake signature invalid");
  stack->handshakeClient().setKeys(HandshakeKeys::placeholder());
  EXPECT_EQ(api(failure(kEcho)).message(), "unknown handshake sig_kid: " + server.signingKeyId());
  EXPECT_FALSE(stack->sessions().session());
}

}  // namespace
