// The client against the local provider server: handshake, registration, signed and sealed
// requests, renewal, and the recovery of every transport rejection.
#include "service_fixture.h"

#include "app/foundation/build_settings.h"
#include "app/foundation/error_reporter.h"
#include "app/service/transport/api_errors.h"

#include <QTemporaryDir>

using namespace vosk;
using namespace vosk::test;
using Kind = sim::Fault::Kind;

namespace {
// Makes a fault that rejects with the given error code. By default it hits one request, so the
// resend gets through; -1 keeps it in force for the resend as well.
sim::Fault code(const char* errorCode, int times = 1) {
  sim::Fault f;
  f.errorCode = errorCode;
  f.times = times;
  return f;
}
// Records what the HTTP integration hands over.
struct RecordingReporter final : ErrorReporter {
  std::vector<HttpBreadcrumb> exchanges;
  bool isEnabled() const override { return true; }
  // Completes at once and never runs the callback it is given, as these tests install the reporter
  // directly.
  QCoro::Task<void> init(ErrorReporterOptions, std::function<QCoro::Task<void>()>) override { co_return; }
  void captureException(std::exception_ptr, const QMap<QString, QString>&) override {}
  void captureMessage(const QString&, const QString&, const QMap<QString, QString>&) override {}
  void recordHttp(const HttpBreadcrumb& exchange) override { exchanges.push_back(exchange); }
};

}  // namespace

TEST_F(ServiceFixture, OnlyTheMainClientsExchangesReachTheErrorReporter) {
  RecordingReporter reporter;
  ErrorReporter::setInstance(&reporter);
  post(QString(kEcho) + "?token=secret");  // with a handshake and a registration before it
  sim::Fault busy;
  busy.httpStatus = 503;
  server.injectFault(kEcho, busy);
  failure(kEcho);
  // The reporter lives on this stack frame, so it is taken out before the assertions, one of which
  // can leave the test early.
  ErrorReporter::setInstance(nullptr);

  EXPECT_EQ(handshakes(), 1);
  EXPECT_EQ(registrations(), 1);
  // Four kinds of exchange took place: handshake, registration, a good echo and a failed one. Only
  // the two echo calls may be recorded.
  ASSERT_EQ(reporter.exchanges.size(), 2u);
  const HttpBreadcrumb& ok = reporter.exchanges[0];
  EXPECT_EQ(ok.method, "POST");
  EXPECT_EQ(ok.url, server.baseUrl() + kEcho);  // the query stays out
  EXPECT_EQ(ok.status, 200);
  EXPECT_TRUE(ok.failure.isEmpty());
  EXPECT_EQ(ok.startedMs, clock.nowMs());
  const HttpBreadcrumb& failed = reporter.exchanges[1];
  EXPECT_EQ(failed.status, 503);
  EXPECT_EQ(failed.failure, "badStatus");
}

TEST_F(ServiceFixture, FirstRequestHandshakesRegistersSignsAndSeals) {
  const HttpResponse r = post(QString(kEcho) + "?b=2&a=1&&c", Json{{"hello", "wörld"}});
  EXPECT_EQ(r.body["data"]["body"]["hello"], "wörld");
  // The query in the reply is the normalised form: parts sorted, the empty part between the two
  // ampersands dropped, and c kept without an equals sign. The URL itself goes out as the caller
  // wrote it.
  EXPECT_EQ(r.body["data"]["query"], "a=1&b=2&c");
  EXPECT_EQ(handshakes(), 1);
  EXPECT_EQ(registrations(), 1);

  const auto sent = server.requestsTo(kEcho);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].query, "b=2&a=1&&c");  // sent untouched
  EXPECT_EQ(sent[0].plainBody, QByteArray(R"({"hello":"wörld"})"));
  EXPECT_FALSE(sent[0].deviceId.isEmpty());
  EXPECT_EQ(sent[0].deviceId, stack->devices().identity()->deviceId);
  EXPECT_EQ(sent[0].header("X-App-Platform"), "windows");
  EXPECT_FALSE(sent[0].header("Accept-Language").isEmpty());
  EXPECT_TRUE(stack->devices().lastSignedRequestAt().has_value());

  // The identity is stored for the next run.
  EXPECT_EQ(secrets.values.value("app_device_id"), stack->devices().identity()->deviceId);
  EXPECT_EQ(secrets.values.value("app_device_secret_ver"), "1");

  // Registration is sealed but carries no device signature.
  const auto reg = server.requestsTo("/api/v1/app/device/register");
  // A device has no secret to sign with until this very call has given it one.
  EXPECT_TRUE(reg[0].header("X-Device-Sig").isEmpty());
  EXPECT_EQ(reg[0].json()["platform"], "windows");
  EXPECT_EQ(reg[0].json()["app_channel"], "windows");
}

TEST_F(ServiceFixture, EmptyBodyIsSealedAsAnEmptyObject) {
  // std::monostate stands for no body at all. The service still receives a sealed object, never an
  // empty payload.
  post(kEcho, std::monostate{});
  EXPECT_EQ(server.requestsTo(kEcho)[0].plainBody, QByteArray("{}"));
}

TEST_F(ServiceFixture, PingIsSealedButNotSigned) {
  const HttpResponse r = post("/api/v1/app/ping");
  EXPECT_EQ(r.body["data"], "pong");
  const auto sent = server.requestsTo("/api/v1/app/ping");
  EXPECT_FALSE(sent[0].sessionId.isEmpty());
  EXPECT_TRUE(sent[0].header("X-Device-Id").isEmpty());
  // Without a signature no device identity is needed, so a ping must not set off a registration.
  EXPECT_EQ(registrations(), 0);
}

TEST_F(ServiceFixture, ConcurrentRequestsShareOneHandshakeAndOneRegistration) {
  // All three start before any session exists, so they meet at the same missing handshake. The
  // differing n values show that each caller gets its own reply back.
  TaskProbe<HttpResponse> a(stack->api().post(kEcho, Json{{"n", 1}}));
  TaskProbe<HttpResponse> b(stack->api().post(kEcho, Json{{"n", 2}}));
  TaskProbe<HttpResponse> c(stack->api().post("/api/v1/app/ping"));
  ASSERT_TRUE(detail::spinUntil([&] { return a.done() && b.done() && c.done(); }, 20000));
  EXPECT_EQ(a.get().body["data"]["body"]["n"], 1);
  EXPECT_EQ(b.get().body["data"]["body"]["n"], 2);
  EXPECT_EQ(handshakes(), 1);
  EXPECT_EQ(registrations(), 1);
}

TEST_F(ServiceFixture, SessionIsRenewedThirtySecondsBeforeItExpires) {
  post(kEcho);
  // expiresAt is in seconds while the clock counts milliseconds, hence the factors of 1000 below.
  const qint64 expiresAt = stack->sessions().session()->expiresAt;
  EXPECT_EQ(expiresAt, clock.nowMs() / 1000 + sim::ProviderServer::kDefaultSessionLifetimeSec);

  // Moves the clock to exactly 31 seconds before expiry. With expiresAt 1000 and the clock at
  // 400000 ms, the step is 969000 - 400000 = 569000 ms. The session is still used there, and one
  // second later it is renewed.
  clock.advance((expiresAt - 31) * 1000 - clock.nowMs());
  post(kEcho);
  EXPECT_EQ(handshakes(), 1);

  clock.advance(1000);  // now expires_at - 30
  post(kEcho);
  EXPECT_EQ(handshakes(), 2);
  EXPECT_GT(stack->sessions().session()->expiresAt, expiresAt);
}

TEST_F(ServiceFixture, UnknownSessionRenewsAndResendsOnce) {
  post(kEcho);
  // Only the server drops the sessions. The client still holds its own as valid and learns of the
  // loss from the rejection.
  server.expireAllSessions();
  // Clearing the record also restarts the counts, so the one handshake expected below is the
  // renewal and not the first one.
  server.clearRequests();
  const HttpResponse r = post(kEcho, Json{{"again", true}});
  EXPECT_EQ(r.body["data"]["body"]["again"], true);
  EXPECT_EQ(handshakes(), 1);
  const auto sent = server.requestsTo(kEcho);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].errorCode, "APP_ENC_UNKNOWN_SID");
  EXPECT_EQ(sent[1].status, 200);
  // The resend is signed afresh. It does not repeat the first request's nonce.
  EXPECT_NE(sent[1].header("X-Device-Nonce"), sent[0].header("X-Device-Nonce"));
}

TEST_F(ServiceFixture, ASecondRejectionReachesTheCaller) {
  post(kEcho);
  server.clearRequests();
  // The fault stays in force, so the resend after the renewal is rejected too, and that second
  // rejection must end the attempts.
  server.injectFault(kEcho, code("APP_ENC_UNKNOWN_SID", -1));
  const TransportError e = failure(kEcho);
  EXPECT_EQ(count(kEcho), 2);  // never two resends
  EXPECT_EQ(handshakes(), 1);
  EXPECT_EQ(api(e).errorCode(), "APP_ENC_UNKNOWN_SID");
  EXPECT_EQ(api(e).message(), "T(error.transport)");
}

TEST_F(ServiceFixture, DecryptFailureRenewsTheSession) {
  post(kEcho);
  server.clearRequests();
  server.injectFault(kEcho, code("APP_ENC_DECRYPT_FAIL"));
  post(kEcho);
  EXPECT_EQ(handshakes(), 1);
  EXPECT_EQ(count(kEcho), 2);
}

TEST_F(ServiceFixture, SkewAndReplayAreResentWithoutRepair) {
  post(kEcho);
  for (const char* c : {"APP_ENC_TIMESTAMP_SKEW", "APP_ENC_NONCE_REPLAY", "APP_DEV_TIMESTAMP_SKEW", "APP_DEV_NONCE_REPLAY"}) {
    // Cleared in each round, so the counts below belong to one error code alone: two sends, with
    // neither a new handshake nor a new device secret.
    server.clearRequests();
    server.injectFault(kEcho, code(c));
    post(kEcho);
    EXPECT_EQ(count(kEcho), 2) << c;
    EXPECT_EQ(handshakes(), 0) << c;
    EXPECT_EQ(count("/api/v1/app/device/refresh"), 0) << c;
  }
}

TEST_F(ServiceFixture, UnknownDeviceWhileSignedOutRegistersAgainAndResends) {
  post(kEcho);
  const QString oldId = stack->devices().identity()->deviceId;
  // The client still has its stored identity and signs with it. The rejection makes it register
  // again, which gives a new device id that must also replace the stored one.
  server.forgetAllDevices();
  server.clearRequests();
  post(kEcho);
  EXPECT_EQ(registrations(), 1);
  EXPECT_EQ(count(kEcho), 2);
  EXPECT_NE(stack->devices().identity()->deviceId, oldId);
  EXPECT_EQ(secrets.values.value("app_device_id"), stack->devices().identity()->deviceId);
}

TEST_F(ServiceFixture, UnknownDeviceWhileSignedInClearsTheSessionInstead) {
  SessionController& s = signIn();
  post(kEcho);
  server.forgetAllDevices();
  server.clearRequests();
  // Unlike the signed-out case, there is no resend and no new registration. The caller gets the
  // error after a single send, and the login is cleared.
  const TransportError e = failure(kEcho);
  EXPECT_EQ(api(e).errorCode(), "APP_DEV_UNKNOWN");
  EXPECT_EQ(count(kEcho), 1);
  EXPECT_EQ(registrations(), 0);
  EXPECT_FALSE(s.loggedIn());
  EXPECT_TRUE(s.authData().isEmpty());
}

TEST_F(ServiceFixture, InvalidSignatureRotatesTheSecretAndResends) {
  post(kEcho);
  // A copy, because the rotation replaces the identity held by the stack and the old version is
  // needed for the comparison.
  const DeviceIdentity before = *stack->devices().identity();
  server.invalidateDeviceSecret(before.deviceId);
  server.clearRequests();
  post(kEcho);
  EXPECT_EQ(count("/api/v1/app/device/refresh"), 1);
  EXPECT_EQ(count(kEcho), 2);
  EXPECT_EQ(stack->devices().identity()->deviceId, before.deviceId);
  // Rotation keeps the device id and raises the secret's version, whereas registering again would
  // change the id.
  EXPECT_GT(stack->devices().identity()->secretVer, before.secretVer);
  EXPECT_EQ(secrets.values.value("app_device_secret"), stack->devices().identity()->secret);
}

TEST_F(ServiceFixture, ConcurrentSignatureRejectionsRotateOnce) {
  post(kEcho);
  server.invalidateDeviceSecret(stack->devices().identity()->deviceId);
  server.clearRequests();
  // All three set out with the secret the server no longer accepts. However their rejections fall,
  // one refresh must serve them all, and each must still get its own n back.
  TaskProbe<HttpResponse> a(stack->api().post(kEcho, Json{{"n", 1}}));
  TaskProbe<HttpResponse> b(stack->api().post(kEcho, Json{{"n", 2}}));
  TaskProbe<HttpResponse> c(stack->api().post(kEcho, Json{{"n", 3}}));
  ASSERT_TRUE(detail::spinUntil([&] { return a.done() && b.done() && c.done(); }, 20000));
  EXPECT_EQ(a.get().body["data"]["body"]["n"], 1);
  EXPECT_EQ(b.get().body["data"]["body"]["n"], 2);
  EXPECT_EQ(c.get().body["data"]["body"]["n"], 3);
  EXPECT_EQ(count("/api/v1/app/device/refresh"), 1);
}

TEST_F(ServiceFixture, ConcurrentUnknownSessionsRenewOnce) {
  post(kEcho);
  server.expireAllSessions();
  server.clearRequests();
  TaskProbe<HttpResponse> a(stack->api().post(kEcho));
  TaskProbe<HttpResponse> b(stack->api().post(kEcho));
  ASSERT_TRUE(detail::spinUntil([&] { return a.done() && b.done(); }, 20000));
  a.get();
  b.get();
  // Both callers can be rejected for the same lost session, yet they must share one renewal.
  EXPECT_EQ(handshakes(), 1);
}

TEST_F(ServiceFixture, AReplySealedUnderASessionReplacedMeanwhileStillOpens) {
  post(kEcho);
  const QString first = stack->sessions().session()->sessionId;
  sim::Fault slow;
  // The delay runs on the fake clock, so the reply is held until the test advances it by 5000 ms.
  slow.delayMs = 5000;
  server.injectFault(kEcho, slow);
  TaskProbe<HttpResponse> inFlight(stack->api().post(kEcho, Json{{"slow", true}}));
  // The count is 2 with the first post included, so the slow request has reached the server. Only
  // then is it certain that it was sealed under the first session and not the renewed one.
  ASSERT_TRUE(detail::spinUntil([&] { return count(kEcho) == 2; }, 5000));
  // Another caller renews while the reply is on its way.
  runTask(stack->sessions().renew());
  EXPECT_NE(stack->sessions().session()->sessionId, first);
  // Releases the reply only now that the current session is a different one. Opening it therefore
  // needs the session the request was sent with.
  clock.advance(5000);
  ASSERT_TRUE(detail::spinUntil([&] { return inFlight.done(); }, 5000));
  EXPECT_EQ(inFlight.get().body["data"]["body"]["slow"], true);
}

TEST_F(ServiceFixture, SealedRequestsAcceptOnlySealedReplies) {
  post(kEcho);
  // Each pair is a way to spoil the reply and the message the client must give for it.
  const std::vector<std::pair<Kind, QString>> cases = {
      {Kind::plainEnvelope, "plain response to sealed request"},
      {Kind::wrongSessionId, "session_id mismatch"},
      {Kind::corruptEnvelope, "decrypt failed: authentication tag mismatch"},
  };
  for (const auto& [kind, message] : cases) {
    sim::Fault f;
    f.kind = kind;
    server.injectFault(kEcho, f);
    const TransportError e = failure(kEcho);
    EXPECT_EQ(e.kind(), TransportErrorKind::other);
    EXPECT_EQ(api(e).message(), message);
    EXPECT_FALSE(api(e).isNetwork());
    // What the user is shown differs from the error's own message: the session_id text passes
    // through unchanged, while the other two become the general internal error.
    EXPECT_EQ(ApiErrors::messageOf(std::make_exception_ptr(e)),
              message.startsWith("session_id") ? message : QString("T(error.internal)"));
  }
}

TEST_F(ServiceFixture, NonJsonAndDroppedReplies) {
  post(kEcho);
  sim::Fault html;
  html.kind = Kind::nonJson;
  server.injectFault(kEcho, html);
  // A body that is not JSON ends in the same message as a plain envelope.
  EXPECT_EQ(api(failure(kEcho)).message(), "plain response to sealed request");

  sim::Fault drop;
  drop.kind = Kind::drop;
  server.injectFault(kEcho, drop);
  const TransportError dropped = failure(kEcho);
  EXPECT_EQ(dropped.kind(), TransportErrorKind::connection);
  EXPECT_EQ(api(dropped).message(), "T(error.connection)");
  EXPECT_TRUE(api(dropped).isNetwork());
  // The count is 1 and not 2, so the non-JSON reply before it was not held against the endpoint.
  // Only the dropped connection was.
  EXPECT_EQ(EndpointHealth::instance().failureCount(), 1);

  post(kEcho);
  // One good exchange sets the failure count back to zero.
  EXPECT_EQ(EndpointHealth::instance().failureCount(), 0);
}

TEST_F(ServiceFixture, UnsignedOrBadlySignedHandshakeIsRefused) {
  sim::Fault unsignedReply;
  unsignedReply.kind = Kind::plainEnvelope;
  server.injectFault("/api/v1/app/handshake/init", unsignedReply);
  TransportError e = failure(kEcho);
  EXPECT_EQ(api(e).message(), "handshake not signed (plaintext requires signature)");
  // The handshake failed, so the request itself must never leave the client. No session is kept
  // either, which is why each of the next attempts starts a handshake again.
  EXPECT_EQ(count(kEcho), 0);
  EXPECT_FALSE(stack->sessions().session());

  sim::Fault spoiled;
  spoiled.kind = Kind::corruptEnvelope;
  server.injectFault("/api/v1/app/handshake/init", spoiled);
  e = failure(kEcho);
  EXPECT_EQ(api(e).message(), "handshake signature invalid");
  EXPECT_TRUE(logged(ServiceLog::Level::error, "AppEnvelope onRequest failed"));

  // A service key the client does not trust.
  stack->handshakeClient().setKeys(HandshakeKeys::placeholder());
  e = failure(kEcho);
  // The reply is properly signed this time, but the client has no key under that id. The message
  // names the id.
  EXPECT_EQ(api(e).message(), "unknown handshake sig_kid: " + server.signingKeyId());
}

TEST_F(ServiceFixture, HandshakeErrorReplyKeepsTheServiceMessage) {
  sim::Fault busy;
  busy.httpStatus = 503;
  busy.message = "maintenance";
  server.injectFault("/api/v1/app/handshake/init", busy);
  try {
    // Called directly rather than through a request, so the ApiException arrives as it is and not
    // inside a TransportError.
    runTask(stack->sessions().ensureSession());
    FAIL();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.message(), "maintenance");
    EXPECT_EQ(e.statusCode(), 503);
    EXPECT_TRUE(e.isNetwork());
    // Asserted, not just expected, because the next line dereferences it.
    ASSERT_TRUE(e.causeBody());
    EXPECT_EQ((*e.causeBody())["message"], "maintenance");
  }
  EXPECT_EQ(EndpointHealth::instance().failureCount(), 1);
}

TEST_F(ServiceFixture, SettingsFileOfTheServerIsWhatTheClientReads) {
  QTemporaryDir dir;
  const QString file = dir.filePath("settings.json");
  ASSERT_TRUE(server.writeSettingsFile(file));
  qputenv("VOSK_SETTINGS_FILE", file.toUtf8());
  BuildSettings::reload();
  AppConfig::init(AppFlavor::prod);
  EXPECT_EQ(AppConfig::apiBase(), server.baseUrl());
  // A second stack beside the fixture's own, with its handshake keys taken from the settings file
  // just loaded. It shares the fixture's secret store.
  ServiceStack fromSettings(ServiceStack::Options{QString(), HandshakeKeys::fromBuildSettings(), &secrets, {},
                                                  DeviceEnvironment::platformDefaults()});
  const HttpResponse r = runTask(fromSettings.api().post(kEcho, Json{{"x", 1}}));
  EXPECT_EQ(r.body["data"]["body"]["x"], 1);
  // The variable holds for the whole process, and the file goes with dir. Unsetting it and
  // reloading keeps later tests from using these settings.
  qunsetenv("VOSK_SETTINGS_FILE");
  BuildSettings::reload();
}
