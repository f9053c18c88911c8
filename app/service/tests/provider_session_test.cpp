// Authorization failures, the session controller's clearing and logout, the device calls, and
// base-URL changes, against the local provider server.
#include "service_fixture.h"

#include "app/foundation/session_ports.h"
#include "app/service/data/connection_reporter.h"
#include "app/service/device/device_api.h"

using namespace vosk;
using namespace vosk::test;

namespace {

sim::Fault authFault(const char* code, std::optional<bool> terminal, int status = 401) {
  sim::Fault f;
  f.errorCode = code;
  f.httpStatus = status;
  if (terminal) f.terminal = *terminal;
  else f.omitTerminal = true;
  f.message = "service says no";
  return f;
}

// Counts the requests to stop the tunnel, whether they come from the failure handler or from the
// sweep.
struct RecordingVpn : VpnDisconnectPort {
  int calls = 0;
  QCoro::Task<void> disconnectIfActive() override {
    ++calls;
    co_return;
  }
};

// Takes the user service's place in the sign-out sweep, so its count tells how often the sweep
// ran.
struct RecordingReset : AccountResetAt<AccountResetSlot::userService> {
  int calls = 0;
  void resetForLogout() override { ++calls; }
};

}  // namespace

TEST_F(ServiceFixture, AuthCodeWithTerminalClearsTheSessionOnce) {
  SessionController& s = signIn();
  RecordingReset users;
  // The registry now points to a local object, so the entry is removed again before the test
  // returns.
  ServiceRegistry::instance().putExternal<AccountResetAt<AccountResetSlot::userService>>(&users);
  // Gets the handshake and registration done, so the fault below meets an ordinary signed-in
  // request.
  post(kEcho);
  EXPECT_EQ(server.requestsTo(kEcho)[0].header("Authorization"), "tok-1");

  server.injectFault(kEcho, authFault("APP_AUTH_INVALID_TOKEN", true));
  const TransportError e = failure(kEcho);
  // The message is the app's own text for this code and not the "service says no" of the reply.
  // The code and the status are kept for the caller.
  EXPECT_EQ(api(e).message(), "T(error.session_expired)");
  EXPECT_EQ(api(e).errorCode(), "APP_AUTH_INVALID_TOKEN");
  EXPECT_EQ(api(e).statusCode(), 401);
  EXPECT_FALSE(s.loggedIn());
  EXPECT_EQ(users.calls, 1);
  // The stored token may be removed a little after the failure is reported, so pending events run
  // first.
  pumpEvents();
  EXPECT_FALSE(secrets.values.contains("auth_token"));

  // A second failure of the same kind sweeps nothing more.
  server.injectFault(kEcho, authFault("APP_AUTH_INVALID_TOKEN", true));
  failure(kEcho);
  EXPECT_EQ(users.calls, 1);
  frames.settle();
  // Two failures, but the login screen was shown once.
  EXPECT_EQ(ui.replaced, QStringList{"/login"});
  ServiceRegistry::instance().remove<AccountResetAt<AccountResetSlot::userService>>();
}

TEST_F(ServiceFixture, AuthCodesThatLeaveTheSession) {
  SessionController& s = signIn();
  post(kEcho);

  // The code is the one that cleared the session in the test above; only the terminal flag
  // differs.
  server.injectFault(kEcho, authFault("APP_AUTH_INVALID_TOKEN", false));
  failure(kEcho);
  EXPECT_TRUE(s.loggedIn());

  // A management token's rejection never clears the session.
  RequestExtras mgmt;
  // This mark tells the error handling that the token is not the session's. The fault is again the
  // clearing one, with terminal set, so the mark alone must protect the session.
  mgmt.set(extra::appMgmtToken, true);
  HttpHeaders bearer;
  bearer.set("Authorization", QByteArray("Bearer mgmt"));
  server.injectFault(kEcho, authFault("APP_AUTH_INVALID_TOKEN", true));
  failure(kEcho, Json::object(), bearer, mgmt);
  EXPECT_TRUE(s.loggedIn());
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "mgmt token rejected (APP_AUTH_INVALID_TOKEN)"));
  // The caller's own Authorization header is sent in place of the session's token.
  EXPECT_EQ(server.requestsTo(kEcho).last().header("Authorization"), "Bearer mgmt");

  // An unlisted code keeps the service's message.
  server.injectFault(kEcho, authFault("APP_MIGRATE_REQUIRED", true, 400));
  const TransportError migrate = failure(kEcho);
  EXPECT_EQ(api(migrate).message(), "service says no");
  EXPECT_EQ(api(migrate).errorCode(), "APP_MIGRATE_REQUIRED");
  EXPECT_TRUE(s.loggedIn());
}

TEST_F(ServiceFixture, MissingTokenOnABareRequestLeavesTheSession) {
  post(kEcho);  // signed out: no Authorization header
  SessionController& s = signIn();
  // The token is taken from the controller and from the secret store, so neither can supply it.
  // The controller still counts as signed in.
  s.setAuthData(QString());
  secrets.values.remove("auth_token");
  // A protected path is refused before it is sent while signed in without a token.
  const TransportError local = failure(kEcho);
  EXPECT_EQ(api(local).errorCode(), "APP_LOCAL_TOKEN_UNAVAILABLE");
  EXPECT_EQ(api(local).message(), "T(error.token_unavailable)");
  EXPECT_TRUE(s.loggedIn());

  // This path is sent even without a token, unlike the echo path above. The reply is marked
  // terminal, but it answers a request that carried no token and so says nothing about the
  // session.
  server.route("/api/v1/app/auth/check", [](sim::RouteContext&) {
    return sim::RouteReply::error("APP_AUTH_MISSING_TOKEN", "no token", 401, true);
  });
  failure("/api/v1/app/auth/check");
  EXPECT_TRUE(s.loggedIn());
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "bare request rejected (APP_AUTH_MISSING_TOKEN)"));
}

TEST_F(ServiceFixture, KickedOrBannedDeviceStopsTheVpnBeforeTheSweep) {
  // The sign-out sweep tears the tunnel down on every cleared session; a kicked or banned
  // device stops it once more, from the handler, before the sweep runs.
  struct Case {
    const char* status;  // the device's status on the service; nullptr: an expired token instead
    const char* message;
    int stops;
  } cases[] = {
      {"kicked", "T(error.device_kicked)", 2},
      {"banned", "T(error.device_banned)", 2},
      {nullptr, "T(error.session_expired)", 1},
  };
  RecordingVpn vpn;
  ServiceRegistry::instance().putExternal<VpnDisconnectPort>(&vpn);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status ? c.status : "token");
    vpn.calls = 0;
    SessionController& s = signIn();
    post(kEcho);
    // The device id is known only after the first request has registered the device.
    const QString device = stack->devices().identity()->deviceId;
    // A kicked or banned device is a state on the server, which then refuses the request by
    // itself. The expired token has to be injected.
    if (c.status) server.setDeviceStatus(device, c.status);
    else server.injectFault(kEcho, authFault("APP_AUTH_INVALID_TOKEN", true));
    const TransportError e = failure(kEcho);
    EXPECT_EQ(api(e).message(), c.message);
    EXPECT_FALSE(s.loggedIn());
    // The sweep's own stop may still be pending at this point. For a kicked device the handler's
    // stop and the sweep's make 2, and for the expired token the sweep's alone makes 1.
    pumpEvents();
    EXPECT_EQ(vpn.calls, c.stops);
    // Lets the next case send its first request without being refused for this one's status.
    server.setDeviceStatus(device, "active");
    ServiceRegistry::instance().remove<SessionController>();
  }
  ServiceRegistry::instance().remove<VpnDisconnectPort>();
}

// Outside the API path a 401 status is enough to clear the session. Under it the status alone is
// not, because an authorization code has to come with it.
TEST_F(ServiceFixture, Unauthorized401OutsideTheApiClearsTheSession) {
  SessionController& s = signIn();
  server.route("/legacy/info", [](sim::RouteContext&) { return sim::RouteReply::error({}, "who are you", 401); },
               sim::RouteOptions{false, false});
  const TransportError e = failure("/legacy/info");
  EXPECT_EQ(e.status(), 401);
  EXPECT_EQ(unauthorizedCalls, 1);
  EXPECT_FALSE(s.loggedIn());

  // A 401 under the API path clears nothing without an auth code.
  SessionController& again = signIn();
  sim::Fault bare;
  bare.httpStatus = 401;
  server.injectFault(kEcho, bare);
  failure(kEcho);
  EXPECT_TRUE(again.loggedIn());
  EXPECT_EQ(unauthorizedCalls, 1);
}

TEST_F(ServiceFixture, LogoutSignsTheDeviceOutAndShowsTheLoginScreen) {
  SessionController& s = signIn();
  post(kEcho);
  // The request has to go out before the token is cleared: the server sees "tok-1" below, while
  // afterwards neither the controller nor the secret store has it.
  runTask(s.logout());
  EXPECT_EQ(server.logoutCount(), 1);
  EXPECT_FALSE(s.loggedIn());
  EXPECT_TRUE(s.authData().isEmpty());
  EXPECT_FALSE(secrets.values.contains("auth_token"));
  // The logout request carried the token and the sealed empty body.
  const auto sent = server.requestsTo("/api/v1/app/device/logout");
  EXPECT_EQ(sent[0].header("Authorization"), "tok-1");
  EXPECT_EQ(sent[0].plainBody, QByteArray("{}"));
  frames.settle();
  EXPECT_EQ(ui.replaced, QStringList{"/login"});
}

TEST_F(ServiceFixture, LogoutWhileTheServiceHangsFinishesAfterThreeSeconds) {
  SessionController& s = signIn();
  post(kEcho);
  sim::Fault hang;
  hang.delayMs = 60'000;
  server.injectFault("/api/v1/app/device/logout", hang);
  TaskProbe<void> logout(s.logout());
  // The clock must not move until the request has arrived, or the three seconds could pass before
  // the logout started to wait.
  ASSERT_TRUE(detail::spinUntil([&] { return count("/api/v1/app/device/logout") == 1; }, 5000));
  EXPECT_FALSE(logout.done());
  clock.advance(2'999);
  EXPECT_FALSE(logout.done());
  clock.advance(1);
  ASSERT_TRUE(detail::spinUntil([&] { return logout.done(); }, 5000));
  // Running into the limit is not an error for the caller. The user is signed out and sees the
  // login screen although the service never answered in time.
  EXPECT_FALSE(logout.failed());
  frames.settle();
  EXPECT_EQ(ui.replaced, QStringList{"/login"});
  clock.advance(60'000);  // let the hung call end before the fixture goes
}

// The value 1 would pass as true in a loose check; only the boolean counts as a confirmed logout.
TEST_F(ServiceFixture, DeviceLogoutReadsOnlyATrueData) {
  server.route("/api/v1/app/device/logout", [](sim::RouteContext&) { return sim::RouteReply::data(1); });
  EXPECT_FALSE(runTask(stack->deviceApi().logout()));
  server.route("/api/v1/app/device/logout", [](sim::RouteContext&) { return sim::RouteReply::data(true); });
  EXPECT_TRUE(runTask(stack->deviceApi().logout()));
}

TEST_F(ServiceFixture, HeartbeatAppliesTheCountryTheServiceAsks) {
  std::vector<std::optional<QString>> applied;
  // Records what the client is told to apply, where an empty optional means that the override is
  // lifted.
  stack->devices().environment().applyCountryOverride = [&](const std::optional<QString>& c) { applied.push_back(c); };
  // Before registration nothing is sent.
  EXPECT_FALSE(runTask(stack->devices().heartbeat(QString("DE"))));
  EXPECT_EQ(count("/api/v1/app/device/heartbeat"), 0);

  post(kEcho);
  server.setCountryOverride(QString("JP"));
  auto r = runTask(stack->devices().heartbeat(QString("DE")));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->countryOverride, "JP");
  const auto sent = server.requestsTo("/api/v1/app/device/heartbeat");
  EXPECT_EQ(sent[0].json()["country"], "DE");
  EXPECT_FALSE(sent[0].deviceId.isEmpty());

  // An empty text is an instruction too: ok stays true, and the override is removed.
  server.setCountryOverride(QString(""));
  r = runTask(stack->devices().heartbeat(std::nullopt));
  EXPECT_TRUE(r->ok);
  EXPECT_FALSE(r->countryOverride);

  // Without an override in the reply nothing is applied, so whatever was set before stays. That is
  // why the list holds two entries after three heartbeats: "JP" and the removal.
  server.setCountryOverride(std::nullopt);
  r = runTask(stack->devices().heartbeat(std::nullopt));
  EXPECT_FALSE(r->ok);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0], "JP");
  EXPECT_FALSE(applied[1]);

  // A 503 returns quietly and is not retried.
  sim::Fault busy;
  busy.httpStatus = 503;
  server.injectFault("/api/v1/app/device/heartbeat", busy);
  server.clearRequests();
  EXPECT_FALSE(runTask(stack->devices().heartbeat(std::nullopt)));
  EXPECT_EQ(count("/api/v1/app/device/heartbeat"), 1);

  // An unknown session costs one handshake and one more attempt.
  server.expireAllSessions();
  // Clears the counts so that the numbers below belong to this heartbeat alone: the refused
  // attempt, the handshake and the repeated attempt.
  server.clearRequests();
  server.setCountryOverride(QString("FR"));
  r = runTask(stack->devices().heartbeat(std::nullopt));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->countryOverride, "FR");
  EXPECT_EQ(handshakes(), 1);
  EXPECT_EQ(count("/api/v1/app/device/heartbeat"), 2);
}

// Fields without a value are left out of the report instead of being sent as null: the failed
// report has no server_id and the successful one no stack.
TEST_F(ServiceFixture, ConnectionReportCarriesItsFields) {
  ConnectionReporter::Report failed{std::nullopt, "no_server", "smart", "tun", "cn", QString("v4"), QString("nothing")};
  runTask(stack->reporter().report(failed));
  EXPECT_EQ(count("/api/v1/app/device/connection"), 0);  // no identity yet

  post(kEcho);
  runTask(stack->reporter().report(failed));
  ConnectionReporter::Report ok{42, "connected", "proxy", "systemProxy", "global", std::nullopt, std::nullopt};
  runTask(stack->reporter().report(ok));
  const auto reports = server.connectionReports();
  // The report made before registration was dropped and not kept for later, so only the other two
  // arrived.
  ASSERT_EQ(reports.size(), 2);
  EXPECT_FALSE(reports[0].contains("server_id"));
  // The report was not given a server type; the reporter adds it.
  EXPECT_EQ(reports[0]["server_type"], "v2node");
  EXPECT_EQ(reports[0]["reason"], "nothing");
  EXPECT_EQ(reports[1]["server_id"], 42);
  EXPECT_EQ(reports[1]["tunnel"], "systemProxy");
  EXPECT_FALSE(reports[1].contains("stack"));

  // Failures are swallowed.
  sim::Fault drop;
  drop.kind = sim::Fault::Kind::drop;
  server.injectFault("/api/v1/app/device/connection", drop);
  // The check is that this returns at all, since runTask would pass an exception on.
  runTask(stack->reporter().report(ok));
}

TEST_F(ServiceFixture, BaseUrlChangeMovesAllThreeClientsAndKeepsRequestsInFlight) {
  sim::ProviderServer second;
  // Both servers run on the same fake clock as the client, so their times agree.
  second.setClock(&clock);
  ASSERT_TRUE(second.listen());
  post(kEcho);

  sim::Fault slow;
  slow.delayMs = 2000;
  server.injectFault(kEcho, slow);
  TaskProbe<HttpResponse> inFlight(stack->api().post(kEcho, Json{{"old", true}}));
  // One request from the warm-up and the slow one. It must have reached the first server before
  // the address changes, or it would not be in flight.
  ASSERT_TRUE(detail::spinUntil([&] { return count(kEcho) == 2; }, 5000));

  // Moves the configured address and the three clients in one call and drops the session, which
  // was agreed with the old endpoint.
  EndpointHealth::applyApiBase(second.baseUrl());
  EXPECT_EQ(AppConfig::apiBase(), second.baseUrl());
  EXPECT_EQ(stack->api().baseUrl(), second.baseUrl());
  EXPECT_EQ(stack->handshakeClient().baseUrl(), second.baseUrl());
  EXPECT_EQ(stack->deviceClient().baseUrl(), second.baseUrl());
  EXPECT_FALSE(stack->sessions().session());

  // The session is already gone from the store, yet the late reply is still opened for the request
  // that was sent under it.
  clock.advance(2000);
  ASSERT_TRUE(detail::spinUntil([&] { return inFlight.done(); }, 5000));
  EXPECT_EQ(inFlight.get().body["data"]["body"]["old"], true);  // answered by the first server

  // The next request handshakes with the new endpoint (which does not know this device yet).
  // Both stand-ins sign with keys of their own; a real service signs on every endpoint alike.
  stack->handshakeClient().setKeys(keysOf(second));
  // Gives the second server an answer of its own, so the body tells which one replied.
  second.route(kEcho, [](sim::RouteContext&) { return sim::RouteReply::data("second"); });
  const HttpResponse r = post(kEcho);
  EXPECT_EQ(r.body["data"], "second");
  EXPECT_EQ(second.countRequests("/api/v1/app/handshake/init"), 1);
  // The new endpoint needed a registration as well as a handshake before it would answer.
  EXPECT_EQ(second.countRequests("/api/v1/app/device/register"), 1);
}
