// Device identity, registration failures, shared handshakes and the endpoint-health count,
// against the local provider server.
#include "service_fixture.h"

#include <QCoreApplication>

#include "vosk_version.h"

using namespace vosk;
using namespace vosk::test;

TEST_F(ServiceFixture, BodiesAreCanonicalisedBeforeSealing) {
  // Integer keys become text keys and keep their given order, so 7 stays ahead of 1. The server's
  // plain body shows the exact bytes that were sealed.
  const HttpResponse r = post(kEcho, IntKeyedMap{{7, "seven"}, {1, true}});
  EXPECT_EQ(server.requestsTo(kEcho)[0].plainBody, QByteArray(R"({"7":"seven","1":true})"));
  EXPECT_EQ(r.body["data"]["body"]["7"], "seven");

  // This is a JSON string that merely contains the text of an object. It is refused before
  // anything is sent, so the request count stays at one.
  const TransportError e = failure(kEcho, Json("{\"a\":1}"));
  EXPECT_EQ(api(e).message(), "invalid request body");
  EXPECT_EQ(count(kEcho), 1);
}

TEST_F(ServiceFixture, AHandshakeIsSharedForFifteenSecondsOnly) {
  // A handshake that is still under way after 15 s (its reply may take up to 30 s here).
  stack->handshakeClient().setTimeouts({10'000, 10'000, 30'000});
  sim::Fault slow;
  slow.delayMs = 20'000;
  server.injectFault("/api/v1/app/handshake/init", slow);
  TaskProbe<Session> first(stack->sessions().ensureSession());
  // The handshake must have reached the server before the clock moves, so that its 20 s delay is
  // counted from here.
  ASSERT_TRUE(detail::spinUntil([&] { return handshakes() == 1; }, 5000));
  clock.advance(14'999);
  TaskProbe<Session> joined(stack->sessions().ensureSession());
  // Gives a wrongly started second handshake the chance to go out before the count is checked.
  pumpEvents();
  EXPECT_EQ(handshakes(), 1);
  // Brings the age to exactly 15,000 ms, where sharing has already ended; at 14,999 ms it still
  // applied.
  clock.advance(1);
  TaskProbe<Session> second(stack->sessions().ensureSession());
  ASSERT_TRUE(detail::spinUntil([&] { return handshakes() == 2; }, 5000));
  // The fault was used up by the first handshake, so the second is answered without any further
  // time passing.
  ASSERT_TRUE(detail::spinUntil([&] { return second.done(); }, 5000));
  // 14,999 + 1 + 5,000 ms is the full 20 s delay. The older handshake therefore finishes after the
  // newer one, and its session replaces the newer one in the store.
  clock.advance(5'000);
  ASSERT_TRUE(detail::spinUntil([&] { return first.done() && joined.done(); }, 5000));
  const QString firstId = first.get().sessionId;
  EXPECT_EQ(joined.get().sessionId, firstId);
  EXPECT_NE(second.get().sessionId, firstId);
  // Whichever finished last is stored.
  EXPECT_EQ(stack->sessions().session()->sessionId, firstId);
}

TEST_F(ServiceFixture, RegistrationFailureRejectsTheRequest) {
  sim::Fault broken;
  broken.httpStatus = 500;
  broken.message = "register is down";
  server.injectFault("/api/v1/app/device/register", broken);
  // The device is registered before the request itself goes out, so the registration's error
  // becomes the request's error and the echo path is never called.
  const TransportError e = failure(kEcho);
  EXPECT_EQ(api(e).message(), "register is down");
  EXPECT_EQ(api(e).statusCode(), 500);
  // The fault sets a status and a message but no code, and none is made up for it.
  EXPECT_FALSE(api(e).errorCode());
  EXPECT_FALSE(stack->devices().identity());
  EXPECT_EQ(count(kEcho), 0);
  EXPECT_TRUE(logged(ServiceLog::Level::error, "device register FAILED: 500"));
}

TEST_F(ServiceFixture, StoredIdentityIsLoadedOnlyWhenWhole) {
  // Registers the device and puts its identity in `secrets`, from which the later stacks read it.
  post(kEcho);
  const DeviceIdentity registered = *stack->devices().identity();
  // A second stack stands for a new start: it shares only the secret store with the first, so a
  // matching identity must have been read from there.
  ServiceStack next(ServiceStack::Options{server.baseUrl(), keysOf(server), &secrets, {},
                                          DeviceEnvironment::platformDefaults()});
  runTask(next.devices().loadIdentity());
  ASSERT_TRUE(next.devices().identity());
  EXPECT_EQ(next.devices().identity()->deviceId, registered.deviceId);
  EXPECT_EQ(next.devices().identity()->secretVer, registered.secretVer);

  // The id and the secret are still intact, but a version that is not a number makes the whole
  // identity unusable, and the next request registers the device again.
  secrets.values.insert("app_device_secret_ver", "one");
  ServiceStack broken(ServiceStack::Options{server.baseUrl(), keysOf(server), &secrets, {},
                                            DeviceEnvironment::platformDefaults()});
  runTask(broken.devices().loadIdentity());
  EXPECT_FALSE(broken.devices().identity());
  server.clearRequests();
  runTask(broken.api().post(kEcho, Json::object()));
  EXPECT_EQ(registrations(), 1);
}

TEST_F(ServiceFixture, RegistrationAndRotationRenewAnUnknownSessionAndResendOnce) {
  post(kEcho);
  DeviceService& devices = stack->devices();
  // A copy, because the rotation below changes the identity that the service holds.
  const DeviceIdentity before = *devices.identity();

  // The server forgets its sessions while the client still holds one, so the next sealed request
  // is refused.
  server.expireAllSessions();
  server.clearRequests();
  const DeviceIdentity rotated = runTask(devices.rotateSecret());
  EXPECT_EQ(handshakes(), 1);
  // The refused request and its resend after one new handshake make two. The registration below
  // follows the same path.
  EXPECT_EQ(count("/api/v1/app/device/refresh"), 2);
  EXPECT_EQ(rotated.deviceId, before.deviceId);
  EXPECT_GT(rotated.secretVer, before.secretVer);

  // Without this, ensureIdentity() would have an identity already and would not need to register.
  runTask(devices.clearIdentity());
  server.expireAllSessions();
  server.clearRequests();
  const DeviceIdentity registered = runTask(devices.ensureIdentity());
  EXPECT_EQ(handshakes(), 1);
  EXPECT_EQ(count("/api/v1/app/device/register"), 2);
  EXPECT_FALSE(registered.deviceId.isEmpty());
  EXPECT_TRUE(logged(ServiceLog::Level::error, "device register FAILED: ")) << "the first attempt is logged";
}

TEST_F(ServiceFixture, StorageFailuresAtRegistrationAndRotation) {
  // A registration survives a store that refuses writes, since the identity can still be used from
  // memory. A rotation under the same condition fails.
  secrets.failWrites = true;
  post(kEcho);  // the identity lives in memory only
  EXPECT_TRUE(stack->devices().identity());
  EXPECT_TRUE(logged(ServiceLog::Level::error, "device persist failed, using in-memory identity"));

  // A rotation that cannot be stored fails, and the request with it.
  server.invalidateDeviceSecret(stack->devices().identity()->deviceId);
  const TransportError e = failure(kEcho);
  // The caller sees the provider's signature code that started the recovery, not the storage
  // failure that ended it.
  EXPECT_EQ(api(e).errorCode(), "APP_DEV_SIG_INVALID");
  EXPECT_TRUE(logged(ServiceLog::Level::error, "AppEnvelope recovery failed for APP_DEV_SIG_INVALID"));
}

TEST_F(ServiceFixture, DeviceMetadata) {
  // The environment is changed before the first request because that request registers the device,
  // and the registration carries these fields.
  DeviceEnvironment& env = stack->devices().environment();
  // Longer than the field allows: the 80 characters are cut to 64.
  env.deviceName = [] { return std::optional<QString>(QString(80, 'n')); };
  env.netStack = [] { return std::optional<QString>(); };
  env.appLocale = [] { return std::optional<QString>("zh_TW"); };
  // A source that throws is treated like one without a value: its field is left out and the
  // registration goes on.
  env.countrySource = []() -> std::optional<QString> { throw std::runtime_error("region service broke"); };
  post(kEcho);
  const nlohmann::json reg = server.requestsTo("/api/v1/app/device/register")[0].json();
  EXPECT_EQ(reg["device_name"].get<std::string>().size(), 64u);
  EXPECT_FALSE(reg.contains("net_stack"));
  EXPECT_FALSE(reg.contains("country_source"));
  EXPECT_EQ(reg["app_locale"], "zh_TW");
  EXPECT_EQ(reg["invite_code"], "VOSKDESK");
}

TEST_F(ServiceFixture, TheBuildsVersionReachesTheHeadersAndTheDeviceMetadata) {
  // The host gives the application object the build's version before the application starts.
  QCoreApplication::setApplicationVersion(QStringLiteral(VOSK_VERSION_TEXT));
  ServiceStack versioned(ServiceStack::Options{server.baseUrl(), keysOf(server), &secrets, {},
                                               DeviceEnvironment::platformDefaults()});
  runTask(versioned.api().post(kEcho, Json::object()));
  // The application version is shared by the whole process, so it is emptied again for the tests
  // that follow. The checks can come later because the server has recorded the requests.
  QCoreApplication::setApplicationVersion(QString());
  const nlohmann::json reg = server.requestsTo("/api/v1/app/device/register")[0].json();
  EXPECT_EQ(reg["app_version"], VOSK_VERSION_TEXT);
  EXPECT_EQ(reg["app_build"], VOSK_BUILD_TEXT);
  EXPECT_EQ(server.requestsTo(kEcho)[0].header("X-App-Version"), QByteArray(VOSK_VERSION_TEXT));
}

TEST_F(ServiceFixture, EndpointHealthCountsEachRequestOnceAndAsksForRecovery) {
  int recoveries = 0;
  EndpointHealth::instance().setRecovery([&]() -> QCoro::Task<void> {
    ++recoveries;
    co_return;
  });
  post(kEcho);
  sim::Fault busy;
  busy.httpStatus = 503;
  // Keeps the fault in force for each request until clearFaults() is called.
  busy.times = -1;
  server.injectFault(kEcho, busy);
  failure(kEcho);
  failure(kEcho);
  EXPECT_EQ(EndpointHealth::instance().failureCount(), 2);
  EXPECT_EQ(recoveries, 0);
  // Two failures only raise the count; the third in a row asks for recovery.
  failure(kEcho);
  EXPECT_EQ(recoveries, 1);
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "endpoint health: failure #3 (badResponse "));

  // A resent request is counted once even when both attempts fail.
  server.clearFaults();
  post(kEcho);
  // A success sets the count back to zero, so the check after the resent request starts from a
  // known value.
  EXPECT_EQ(EndpointHealth::instance().failureCount(), 0);
  server.expireAllSessions();
  sim::Fault gateway;
  gateway.httpStatus = 502;
  server.injectFault(kEcho, gateway);
  // First attempt: unknown session (not counted); the resend meets the 502 (counted).
  failure(kEcho);
  EXPECT_EQ(EndpointHealth::instance().failureCount(), 1);
}

TEST_F(ServiceFixture, RefreshReplyWithoutADeviceIdKeepsTheCurrentOne) {
  post(kEcho);
  DeviceService& devices = stack->devices();
  const QString id = devices.identity()->deviceId;
  // Replaces the provider's own handler for this path, so the reply can leave out `device_id`.
  server.route("/api/v1/app/device/refresh", [](sim::RouteContext&) {
    return sim::RouteReply::object({{"device_secret", "next-secret"}, {"secret_ver", 42}});
  });
  const DeviceIdentity rotated = runTask(devices.rotateSecret());
  EXPECT_EQ(rotated.deviceId, id);
  EXPECT_EQ(rotated.secret, "next-secret");
  EXPECT_EQ(rotated.secretVer, 42);
  EXPECT_EQ(devices.identity()->deviceId, id);
  // The store must agree with memory, or the next start would load a different identity. The
  // version is kept as text, 42 as "42".
  EXPECT_EQ(secrets.values.value("app_device_id"), id);
  EXPECT_EQ(secrets.values.value("app_device_secret"), "next-secret");
  EXPECT_EQ(secrets.values.value("app_device_secret_ver"), "42");
}

TEST_F(ServiceFixture, IncompleteDevicePayloadsAreMalformedAndChangeNothing) {
  // Each reply breaks one rule only, so a failure points to that rule: a secret and a version must
  // both be present, the secret as text and the version as a number.
  const std::vector<nlohmann::json> replies = {
      {{"device_id", "d-1"}, {"secret_ver", 2}},                               // no secret
      {{"device_id", "d-1"}, {"device_secret", "s"}},                          // no version
      {{"device_id", "d-1"}, {"device_secret", "s"}, {"secret_ver", "2"}},     // version as text
      {{"device_id", "d-1"}, {"device_secret", 5}, {"secret_ver", 2}},         // secret as a number
  };
  // Without a text id a registration has no id to fall back on (a refresh keeps the current one).
  std::vector<nlohmann::json> registrations = replies;
  registrations.push_back({{"device_id", 7}, {"device_secret", "s"}, {"secret_ver", 2}});
  // Turns the outcome of a task into text. A task that succeeds gives "no failure", which can't
  // match the expected message, and an exception of another type is passed on to the test.
  auto message = [](auto&& task) -> QString {
    try {
      runTask(std::move(task));
    } catch (const ApiException& e) {
      return e.message();
    }
    return "no failure";
  };
  post(kEcho);
  DeviceService& devices = stack->devices();
  const DeviceIdentity before = *devices.identity();
  for (const auto& reply : replies) {
    SCOPED_TRACE(reply.dump());
    // The reply is captured by value because the handler runs later, when the request arrives.
    // Each pass replaces the handler of the pass before.
    server.route("/api/v1/app/device/refresh", [reply](sim::RouteContext&) { return sim::RouteReply::object(reply); });
    EXPECT_EQ(message(devices.rotateSecret()), "malformed device payload");
    // Both memory and the store must keep the old secret, since the device goes on signing with it
    // after a refused reply.
    EXPECT_EQ(devices.identity()->secret, before.secret);
    EXPECT_EQ(secrets.values.value("app_device_secret"), before.secret);
  }

  // A registration reply of the same kind leaves the device without an identity.
  runTask(devices.clearIdentity());
  for (const auto& reply : registrations) {
    SCOPED_TRACE(reply.dump());
    server.route("/api/v1/app/device/register", [reply](sim::RouteContext&) { return sim::RouteReply::object(reply); });
    EXPECT_EQ(message(devices.ensureIdentity()), "malformed device payload");
    EXPECT_FALSE(devices.identity());
    // The store must stay empty too, or a later start could load part of an identity.
    EXPECT_FALSE(secrets.values.contains("app_device_id"));
  }
}

// The registered identity reaches the store in one write of all three entries: a crash can
// never leave the new id beside an old secret, nor an id without its secret.
TEST_F(ServiceFixture, ARegisteredIdentityIsStoredInOneWriteOfAllThreeEntries) {
  // The gate holds writes to the store until it is set, which lets the test look at the store in
  // the middle of a registration.
  secrets.writeGate.emplace();
  // A TaskProbe is needed because the request can't finish while the gate is closed.
  TaskProbe<HttpResponse> request(stack->api().post(kEcho, Json::object()));
  ASSERT_TRUE(detail::spinUntil([&] { return secrets.heldWrites == 1; }, 5000));
  for (const char* key : {DeviceService::kIdKey, DeviceService::kSecretKey, DeviceService::kSecretVerKey})
    EXPECT_FALSE(secrets.values.contains(QString::fromLatin1(key))) << key << " is not stored ahead of the others";
  secrets.writeGate->set();
  ASSERT_TRUE(detail::spinUntil([&] { return request.done(); }, 5000));
  EXPECT_FALSE(request.failed());
  // The count shows that the three entries went in together, not one after another in quick
  // succession.
  EXPECT_EQ(secrets.batchWrites, 1);
  const DeviceIdentity registered = *stack->devices().identity();
  EXPECT_EQ(secrets.values.value(QString::fromLatin1(DeviceService::kIdKey)), registered.deviceId);
  EXPECT_EQ(secrets.values.value(QString::fromLatin1(DeviceService::kSecretKey)), registered.secret);
  EXPECT_EQ(secrets.values.value(QString::fromLatin1(DeviceService::kSecretVerKey)), QString::number(registered.secretVer));
}

// The client can close while the identity the provider has just registered is being written to
// a slow system store: the identity is still stored whole (the next start signs with it instead
// of taking another device slot), and the request that asked for it ends as closed without
// touching the stages that went with its client.
TEST_F(ServiceFixture, AClientClosedWhileItsNewIdentityIsStoredKeepsItWhole) {
  // The stack is held by pointer so that it can be destroyed in the middle of the registration.
  auto client = std::make_unique<ServiceStack>(
      ServiceStack::Options{server.baseUrl(), keysOf(server), &secrets, {}, DeviceEnvironment::platformDefaults()});
  secrets.writeGate.emplace();
  TaskProbe<HttpResponse> request(client->api().post(kEcho, Json::object()));
  ASSERT_TRUE(detail::spinUntil([&] { return secrets.heldWrites == 1; }, 5000));
  EXPECT_EQ(registrations(), 1);
  // The provider has already answered, and the write is held at the gate. The write has to
  // complete although its client is gone, so it must not depend on anything the client owned.
  client.reset();
  secrets.writeGate->set();
  ASSERT_TRUE(detail::spinUntil([&] { return request.done(); }, 5000));
  EXPECT_TRUE(request.failed());
  // The request ends after the identity is stored, without going on to its own path.
  EXPECT_EQ(count(kEcho), 0);
  for (const char* key : {DeviceService::kIdKey, DeviceService::kSecretKey, DeviceService::kSecretVerKey})
    EXPECT_TRUE(secrets.values.contains(QString::fromLatin1(key))) << key;

  // Removes the gate so that later writes are not held.
  secrets.writeGate.reset();
  ServiceStack next(ServiceStack::Options{server.baseUrl(), keysOf(server), &secrets, {}, DeviceEnvironment::platformDefaults()});
  runTask(next.devices().loadIdentity());
  runTask(next.api().post(kEcho, Json::object()));
  // The single registration is the closed client's. The new stack loaded that identity and signed
  // its request with it, so only the echo request was added.
  EXPECT_EQ(registrations(), 1);
  EXPECT_EQ(count(kEcho), 1);
}
