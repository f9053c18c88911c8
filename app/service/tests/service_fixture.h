/*
 * Gives each test a running provider server and a complete ServiceStack that talks to it, with the
 * clock, secret store, UI host and frame clock replaced by fakes. SetUp installs process-wide
 * hooks and registers the stack; TearDown takes them out again, so the two must stay in step. A
 * test may call signIn first, then sends requests with post or failure. It checks the outcome
 * through the server's request counts, the captured log lines and unauthorizedCalls.
 */
#pragma once
// The whole client transport against the local provider server, on a fake clock.
#include "app/foundation/app_config.h"
#include "app/foundation/crypto.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/service/transport/api_exception.h"
#include "app/service/discovery/endpoint_health.h"
#include "app/foundation/text_lookup.h"
#include "app/service/service_log.h"
#include "app/service/service_stack.h"
#include "app/service/transport/transport_error.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/memory_secret_store.h"
#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

#include <gtest/gtest.h>

namespace vosk::test {

// Takes the key id, public key and session label from the running server itself, so the client's
// handshake keys match this very instance.
inline HandshakeKeys keysOf(const sim::ProviderServer& server) {
  HandshakeKeys keys;
  keys.keys = {{server.signingKeyId(), QString::fromLatin1(crypto::base64Encode(server.signingPublicKey()))}};
  keys.label = server.sessionKeyLabel();
  return keys;
}

// One captured ServiceLog call, stored in order of arrival for logged() to search.
struct LogLine {
  ServiceLog::Level level;
  QString message;
  QString error;
};

class ServiceFixture : public ::testing::Test {
 protected:
  static constexpr const char* kEcho = "/api/v1/app/test/echo";

  FakeClock clock;
  // Declared after clock because members are destroyed in reverse order: the scope ends while the
  // clock it refers to still exists.
  FakeClock::Scope clockScope{clock};
  sim::ProviderServer server;
  MemorySecretStore secrets;
  FakeUiHost ui;
  FakeFrameClock frames;
  std::unique_ptr<ServiceStack> stack;
  std::unique_ptr<SessionController> session;
  int unauthorizedCalls = 0;
  std::vector<LogLine> logs;

  void SetUp() override {
    // Makes looked-up text recognisable: the key error.timeout comes back as "T(error.timeout)".
    TextLookup::install([](const QString& key, const TextLookup::Params&) { return "T(" + key + ")"; });
    // The capture holds this, so TearDown has to remove it before the fixture is destroyed.
    ServiceLog::setCapture([this](ServiceLog::Level l, const QString& m, const QString& e) { logs.push_back({l, m, e}); });
    UiHost::setInstance(&ui);
    FrameClock::setInstance(&frames);
    // This is a singleton that outlives a single test; without the reset, endpoint state from an
    // earlier test would carry over.
    EndpointHealth::instance().resetForTest();
    AppConfig::init(AppFlavor::prod);
    // Client and server share one fake clock, so moving it forward moves time for both sides.
    server.setClock(&clock);
    ASSERT_TRUE(server.listen());
    AppConfig::setApiBase(server.baseUrl());
    // A route that answers with what it received: sealed and device-signed like every data call.
    server.route(QString::fromLatin1(kEcho), [](sim::RouteContext& ctx) {
      return sim::RouteReply::data({{"body", ctx.body}, {"query", ctx.canonicalQuery.toStdString()},
                                    {"auth", ctx.authorization().toStdString()}});
    });
    // The unauthorized callback looks the controller up when it is called, because signIn creates
    // it only after the stack exists. With no controller registered, only the counter goes up.
    stack = std::make_unique<ServiceStack>(ServiceStack::Options{
        server.baseUrl(), keysOf(server), &secrets, [this] {
          ++unauthorizedCalls;
          if (auto* c = ServiceRegistry::instance().find<SessionController>()) c->clearSession();
        },
        DeviceEnvironment::platformDefaults()});
    stack->registerIn(ServiceRegistry::instance());
  }

  // The order matters: the registry entries go first, then waiting events run while the session
  // and the stack still exist, and only then are the two destroyed. The global hooks are cleared
  // last, as they point at members of this fixture.
  void TearDown() override {
    if (session) ServiceRegistry::instance().remove<SessionController>();
    stack->unregisterFrom(ServiceRegistry::instance());
    pumpEvents();
    session.reset();
    stack.reset();
    UiHost::setInstance(nullptr);
    FrameClock::setInstance(nullptr);
    ServiceLog::setCapture({});
    TextLookup::install({});
    AppConfig::reset();
  }

  // A signed-in session controller with this token, which the provider issued to its first
  // (demo) account as a sign-in would.
  SessionController& signIn(const QString& token = "tok-1") {
    // The same token goes to the server, the secret store and the controller, so all three agree
    // on who is signed in. The registry gets a plain pointer; the fixture keeps ownership, which
    // is why TearDown removes the entry before the reset.
    sim::Accounts::bindDemoToken(server, token);
    session = std::make_unique<SessionController>(&secrets);
    ServiceRegistry::instance().putExternal<SessionController>(session.get());
    secrets.values.insert("auth_token", token);
    session->setAuthData(token);
    session->setLoggedIn(true);
    return *session;
  }

  HttpResponse post(const QString& path, HttpBody body = Json::object(), HttpHeaders headers = {}, RequestExtras extras = {}) {
    // Runs the coroutine to its end, so a test gets a plain response or an exception.
    return runTask(stack->api().post(path, std::move(body), std::move(headers), std::move(extras)));
  }

  // The failure of a post: the TransportError the caller gets.
  TransportError failure(const QString& path, HttpBody body = Json::object(), HttpHeaders headers = {},
                         RequestExtras extras = {}) {
    // Only a TransportError becomes the return value; other exceptions pass through to the test. A
    // request that succeeds throws a logic_error, so an unexpected success cannot go unnoticed.
    try {
      post(path, std::move(body), std::move(headers), std::move(extras));
    } catch (const TransportError& e) {
      return e;
    }
    throw std::logic_error("the request did not fail");
  }

  static const ApiException& api(const TransportError& e) {
    // Throwing here makes the test fail with a clear text instead of following a null pointer.
    if (!e.apiCause()) throw std::logic_error("no ApiException in the failure");
    return *e.apiCause();
  }

  int count(const QString& path) const { return server.countRequests(path); }
  int handshakes() const { return count("/api/v1/app/handshake/init"); }
  int registrations() const { return count("/api/v1/app/device/register"); }

  // Compares only the start of the message, so a varying tail does not matter, but the level has
  // to be equal.
  bool logged(ServiceLog::Level level, const QString& prefix) const {
    for (const auto& l : logs)
      if (l.level == level && l.message.startsWith(prefix)) return true;
    return false;
  }
};

}  // namespace vosk::test
