// Injected faults do what they say, and only as often as asked.
#include "app/foundation/crypto.h"
#include "sim/provider/tests/provider_fixture.h"

#include <QNetworkReply>

namespace vosk::sim::test {
namespace {

using json = nlohmann::json;
using Kind = Fault::Kind;

// Gives each test an open session and a registered device, so that echo() can send a sealed,
// signed request and a failure comes from the injected fault.
class FaultTest : public ProviderFixture {
 protected:
  // The base set-up runs first because the session and the device are made against its server.
  void SetUp() override {
    ProviderFixture::SetUp();
    session = newSession();
    id = registerDevice(server, session);
    ASSERT_FALSE(id.deviceId.isEmpty());
  }
  SealedReply echo() { return sealedPost(server, session, kEcho, R"({"x":1})", &id); }

  ClientSession session;
  Identity id;
};

// Replaces the echo route with a counting one, which shows whether the handler ran as well as what
// was replied.
TEST_F(FaultTest, ErrorCodeRepliesInsteadOfRunningTheRoute) {
  int runs = 0;
  server.route(kEcho, [&](RouteContext&) {
    ++runs;
    return RouteReply::data(true);
  });
  // No HTTP status is given, so the 401 below follows from the error code.
  server.injectFault(kEcho, Fault{.errorCode = "APP_AUTH_INVALID_TOKEN", .terminal = true});
  const SealedReply r = echo();
  EXPECT_EQ(r.raw.status, 401);
  ASSERT_TRUE(r.opened) << "an error after the envelope opened is sealed";
  EXPECT_EQ((*r.opened)["error_code"], "APP_AUTH_INVALID_TOKEN");
  EXPECT_EQ((*r.opened)["terminal"], true);
  EXPECT_TRUE((*r.opened)["message"].is_string());
  EXPECT_EQ(runs, 0);
  // Once only.
  EXPECT_EQ(echo().raw.status, 200);
  // The fault was used up by the first request; the second reached the route.
  EXPECT_EQ(runs, 1);
}

TEST_F(FaultTest, ErrorFaultFieldsShapeTheBody) {
  // An explicit status replaces the one that goes with the code: 418 here, where the same code
  // gave 401 above.
  server.injectFault(kEcho, Fault{.errorCode = "APP_AUTH_INVALID_TOKEN", .httpStatus = 418, .terminal = false});
  SealedReply r = echo();
  EXPECT_EQ(r.raw.status, 418);
  EXPECT_EQ(r.body()["terminal"], false);

  Fault custom{.errorCode = "APP_DEVICE_LIMIT_REACHED"};
  // Leaving the member out differs from sending false: a client must cope with an error body that
  // has no "terminal".
  custom.omitTerminal = true;
  custom.message = "too many devices";
  custom.extra = {{"data", {{"limit", 3}}}, {"errors", {{"email", {"first", "second"}}}}};
  server.injectFault(kEcho, custom);
  r = echo();
  EXPECT_FALSE(r.body().contains("terminal"));
  EXPECT_EQ(r.body()["message"], "too many devices");
  EXPECT_EQ(r.body()["data"]["limit"], 3);
  EXPECT_EQ(r.body()["errors"]["email"][1], "second");
}

TEST_F(FaultTest, EnvelopeCodesAndPlainKindAreSentPlain) {
  // This code says the server does not know the session, so its reply has to be readable without
  // the session key.
  server.injectFault(kEcho, Fault{.errorCode = "APP_ENC_UNKNOWN_SID"});
  SealedReply r = echo();
  EXPECT_EQ(r.raw.status, 401);
  EXPECT_FALSE(isEnvelope(r.raw.body));
  EXPECT_EQ(r.errorCode(), "APP_ENC_UNKNOWN_SID");
  // The session is still good: the fault did not expire it.
  EXPECT_EQ(echo().raw.status, 200);

  // Here the kind, not the code, asks for a reply outside the envelope.
  server.injectFault(kEcho, Fault{.errorCode = "APP_DEV_SIG_INVALID", .kind = Kind::plainEnvelope});
  r = echo();
  EXPECT_FALSE(isEnvelope(r.raw.body));
  EXPECT_EQ(r.errorCode(), "APP_DEV_SIG_INVALID");
}

TEST_F(FaultTest, StatusAloneIsABareError) {
  // With a status and no error code, the body is just the standard phrase for that status, with no
  // error_code and no envelope.
  server.injectFault("/api/v1/app/device/heartbeat", Fault{.httpStatus = 503});
  const SealedReply r = sealedPost(server, session, "/api/v1/app/device/heartbeat", "{}", &id);
  EXPECT_EQ(r.raw.status, 503);
  EXPECT_FALSE(isEnvelope(r.raw.body));
  EXPECT_EQ(r.raw.json(), json({{"message", "Service Unavailable"}}));
}

TEST_F(FaultTest, SuccessWrappingKinds) {
  // Without an error code or status the route still runs; the echoed request body shows that the
  // content is right and just the wrapping differs.
  server.injectFault(kEcho, Fault{.kind = Kind::plainEnvelope});
  SealedReply r = echo();
  EXPECT_EQ(r.raw.status, 200);
  EXPECT_FALSE(isEnvelope(r.raw.body));
  EXPECT_EQ(r.raw.json()["data"]["body"], json({{"x", 1}}));

  // The envelope keeps its shape and the correct session id, so the failure shows up when the
  // client tries to open it.
  server.injectFault(kEcho, Fault{.kind = Kind::corruptEnvelope});
  r = echo();
  EXPECT_EQ(r.raw.status, 200);
  EXPECT_TRUE(isEnvelope(r.raw.body));
  EXPECT_EQ(r.raw.json()["sid"], session.id.toStdString());
  EXPECT_FALSE(r.opened);

  // The reverse case: the contents are sound, but the id names another session.
  server.injectFault(kEcho, Fault{.kind = Kind::wrongSessionId});
  r = echo();
  EXPECT_EQ(r.raw.status, 200);
  ASSERT_TRUE(isEnvelope(r.raw.body));
  EXPECT_NE(r.raw.json()["sid"], session.id.toStdString());
  // Apart from the id it is a sound envelope under this session's key.
  ClientSession other = session;
  // The copy keeps the keys and takes the id from the reply; that it opens proves the id is the
  // one thing changed.
  other.id = QString::fromStdString(r.raw.json()["sid"].get<std::string>());
  EXPECT_TRUE(open(other, r.raw.body, kEcho, {}));

  // The session survives both bad envelopes.
  EXPECT_TRUE(echo().opened);
}

TEST_F(FaultTest, DropBreaksTheConnectionWithoutAWholeReply) {
  int runs = 0;
  server.route(kEcho, [&](RouteContext&) {
    ++runs;
    return RouteReply::data(true);
  });
  // The request is recorded even though no reply is sent; its status stays 0 and the handler does
  // not run.
  server.injectFault(kEcho, Fault{.kind = Kind::drop});
  const SealedReply r = echo();
  EXPECT_TRUE(r.raw.finished);
  EXPECT_EQ(r.raw.networkError, QNetworkReply::RemoteHostClosedError);
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(server.requestsTo(kEcho).last().status, 0);
}

TEST_F(FaultTest, NonJsonBody) {
  server.injectFault(kEcho, Fault{.kind = Kind::nonJson});
  SealedReply r = echo();
  EXPECT_EQ(r.raw.status, 200);
  EXPECT_TRUE(r.raw.json().is_discarded());
  // The body kind and the status are independent: the same unparsable body comes with 200 by
  // default and with 502 when asked.
  server.injectFault(kEcho, Fault{.httpStatus = 502, .kind = Kind::nonJson});
  r = echo();
  EXPECT_EQ(r.raw.status, 502);
  EXPECT_TRUE(r.raw.json().is_discarded());
}

TEST_F(FaultTest, DelayFollowsTheServersClock) {
  server.injectFault(kEcho, Fault{.delayMs = 25'000});
  const qint64 now = server.nowSec();
  const QByteArray plain = "{}";
  // Sent without waiting, because the reply cannot arrive until the test moves the clock.
  auto reply = postAsync(server.baseUrl(), kEcho, seal(session, now, kEcho, {}, plain),
                         signHeaders(id, kEcho, {}, plain, now));
  // Make sure the request has reached the server before the clock moves; otherwise the delay could
  // start from a later time.
  ASSERT_TRUE(waitUntil([&] { return server.countRequests(kEcho) == 1; }));
  // The result is ignored on purpose: this runs the event loop for up to 200 ms of real time,
  // giving a reply that came too early the chance to show.
  waitUntil([&] { return reply->finished; }, 200);
  EXPECT_FALSE(reply->finished);
  clock.advance(24'000);
  waitUntil([&] { return reply->finished; }, 200);
  EXPECT_FALSE(reply->finished);
  // 24,000 + 1,000 ms reaches the 25,000 ms delay exactly, so the boundary itself releases the
  // reply.
  clock.advance(1'000);
  ASSERT_TRUE(waitUntil([&] { return reply->finished; }));
  EXPECT_EQ(reply->status, 200);
  // The signature was checked at processing time, 25 s later: still inside the skew window.
  EXPECT_TRUE(open(session, reply->body, kEcho, {}));
}

TEST_F(FaultTest, TimesCountsRequestsAndNegativeMeansUntilCleared) {
  // Two requests meet the fault and the third gets through; the 429 again comes from the error
  // code.
  server.injectFault(kEcho, Fault{.errorCode = "APP_DEV_RATE_LIMITED", .times = 2});
  EXPECT_EQ(echo().errorCode(), "APP_DEV_RATE_LIMITED");
  EXPECT_EQ(echo().raw.status, 429);
  EXPECT_EQ(echo().raw.status, 200);

  // Four failures in a row show that -1 does not count down; clearFaults() ends it.
  server.injectFault(kEcho, Fault{.httpStatus = 500, .times = -1});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(echo().raw.status, 500);
  server.clearFaults();
  EXPECT_EQ(echo().raw.status, 200);

  // Queued faults run one after another; other paths are untouched.
  server.injectFault(kEcho, Fault{.httpStatus = 502});
  // Added behind the 502, not in its place: three echoes give 502, 504, then 200. The ping in
  // between uses up neither.
  server.injectFault(kEcho, Fault{.httpStatus = 504});
  EXPECT_EQ(sealedPost(server, session, "/api/v1/app/ping", "{}").raw.status, 200);
  EXPECT_EQ(echo().raw.status, 502);
  EXPECT_EQ(echo().raw.status, 504);
  EXPECT_EQ(echo().raw.status, 200);
}

TEST_F(FaultTest, InjectedErrorOnRegisterCreatesNoDevice) {
  server.injectFault("/api/v1/app/device/register", Fault{.httpStatus = 500});
  // Compared with the earlier count and not with zero, since SetUp has already registered a
  // device.
  const int before = server.devices().size();
  EXPECT_TRUE(registerDevice(server, session).deviceId.isEmpty());
  EXPECT_EQ(server.devices().size(), before);
}

TEST_F(FaultTest, HandshakeUnsignedAndSpoiledSignature) {
  const QString path = "/api/v1/app/handshake/init";
  // A handshake reply has no envelope, so the wrapping kinds act on its signature instead: this
  // one leaves out both signature members.
  server.injectFault(path, Fault{.kind = Kind::plainEnvelope});
  HandshakeResult hs = handshake(server);
  EXPECT_EQ(hs.reply.status, 200);
  EXPECT_FALSE(hs.reply.json().contains("sig"));
  EXPECT_FALSE(hs.reply.json().contains("sig_kid"));

  // The signature is present but wrong, so the reply is a 200 and yet the client ends up with no
  // session.
  server.injectFault(path, Fault{.kind = Kind::corruptEnvelope});
  hs = handshake(server);
  EXPECT_EQ(hs.reply.status, 200);
  EXPECT_TRUE(hs.reply.json().contains("sig"));
  EXPECT_FALSE(hs.session) << "a spoiled signature must not verify";

  // The status and message given here win over the defaults for the code.
  server.injectFault(path, Fault{.errorCode = "APP_ENC_MALFORMED", .httpStatus = 503, .message = "down for maintenance"});
  hs = handshake(server);
  EXPECT_EQ(hs.reply.status, 503);
  EXPECT_EQ(hs.reply.json()["message"], "down for maintenance");
  // The faults are used up, so an ordinary handshake succeeds again.
  EXPECT_TRUE(handshake(server).session);
}

TEST_F(FaultTest, RequestsAreRecordedAsReceived) {
  // Drops the records left by SetUp, so that the one request below is the only one.
  server.clearRequests();
  const SealedReply r = echo();
  ASSERT_EQ(server.requests().size(), 1);
  const RecordedRequest rec = server.requests().first();
  EXPECT_EQ(rec.method, "POST");
  EXPECT_EQ(rec.path, kEcho);
  EXPECT_TRUE(isEnvelope(rec.body));
  // A record holds both forms: body is the envelope as it came over the wire, plainBody the text
  // after opening.
  EXPECT_EQ(rec.plainBody, R"({"x":1})");
  EXPECT_EQ(rec.json(), json({{"x", 1}}));
  // The header is found by its lower-case name.
  EXPECT_EQ(rec.header("x-device-id"), id.deviceId.toUtf8());
  EXPECT_EQ(rec.sessionId, session.id);
  EXPECT_EQ(rec.deviceId, id.deviceId);
  EXPECT_EQ(rec.status, 200);
}

}  // namespace
}  // namespace vosk::sim::test
