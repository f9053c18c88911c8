// The authorization stage on its own.
#include "app/foundation/app_config.h"
#include "app/foundation/async_result.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/state_error.h"
#include "app/service/discovery/endpoint_health.h"
#include "app/service/service_stack.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/text_lookup.h"
#include "app/service/transport/api_exception.h"
#include "app/service/transport/auth_interceptor.h"
#include "test_support/memory_secret_store.h"
#include "test_support/task_runner.h"

#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

// The tests hand this request to the stage directly, so the path is the part that decides the
// outcome. The base URL only makes the request complete.
HttpRequest to(const QString& path) {
  HttpRequest r;
  r.baseUrl = "http://127.0.0.1:9";
  r.path = path;
  return r;
}

// The store is declared before the controller because the controller takes its address while being
// constructed. Nothing is registered at the start: a test is signed out until it calls signIn.
struct AuthStage : ::testing::Test {
  MemorySecretStore secrets;
  SessionController controller{&secrets};
  // Registration comes first because the stage finds the session through the registry, not through
  // a constructor argument. With false the session is logged in but its auth data is an empty
  // string, which is the state for "signed in, no token".
  void signIn(bool withToken) {
    ServiceRegistry::instance().putExternal<SessionController>(&controller);
    controller.setLoggedIn(true);
    controller.setAuthData(withToken ? "tok" : "");
  }
  // The registry outlives each test and holds only the address of a fixture member, so the entry
  // has to go before the fixture does.
  void TearDown() override { ServiceRegistry::instance().remove<SessionController>(); }
};

}  // namespace

TEST_F(AuthStage, WhichPathsNeedASignedInUser) {
  // The same path gives false here and true after signIn, so the answer depends on the session as
  // well as on the path.
  EXPECT_FALSE(AuthInterceptor::requiresAuth(to("/api/v1/app/user/info")));  // signed out
  signIn(true);
  EXPECT_TRUE(AuthInterceptor::requiresAuth(to("/api/v1/app/user/info")));
  // The user is still signed in from here on. Login, site configuration and rule-set download are
  // exempt although they share the /api/v1/app/ prefix, and a path outside that prefix is not
  // protected either.
  EXPECT_FALSE(AuthInterceptor::requiresAuth(to("/api/v1/app/auth/login")));
  EXPECT_FALSE(AuthInterceptor::requiresAuth(to("/api/v1/app/config/site")));
  EXPECT_FALSE(AuthInterceptor::requiresAuth(to("/api/v1/app/rule-set/download")));
  EXPECT_FALSE(AuthInterceptor::requiresAuth(to("/other/path")));
}

TEST_F(AuthStage, HeadersAndTheMissingToken) {
  // The version reader yields nothing, which leads to the fallback "0.0.0" in X-App-Version below.
  AuthInterceptor stage(&secrets, {}, [] { return std::optional<QString>(); });
  // Signed out and no stored token: the request goes out bare.
  HttpRequest out = runTask(stage.onRequest(to("/api/v1/app/user/info")));
  EXPECT_FALSE(out.headers.has("Authorization"));
  EXPECT_EQ(*out.headers.value("X-App-Platform"), "windows");
  EXPECT_EQ(*out.headers.value("X-App-Version"), "0.0.0");
  EXPECT_FALSE(out.headers.value("Accept-Language")->isEmpty());

  // A stored token is sent as it is.
  secrets.values.insert("auth_token", "stored-token");
  // This path needs no user and nobody is signed in, yet the token is attached: sending it depends
  // on having one, not on requiresAuth.
  out = runTask(stage.onRequest(to("/api/v1/app/config/site")));
  EXPECT_EQ(*out.headers.value("Authorization"), "stored-token");

  // Signed in without any token: a protected request is refused before it is sent.
  secrets.values.clear();
  // Both sources of a token are now empty: the store was cleared and the controller holds an empty
  // string. Clearing the store alone would leave the user signed out, and the request would go out
  // bare as in the first step.
  signIn(false);
  // The lookup wraps the key it is given, so the message checked below shows both that the text
  // went through the lookup and which key was used.
  TextLookup::install([](const QString& key, const TextLookup::Params&) { return "T(" + key + ")"; });
  try {
    runTask(stage.onRequest(to("/api/v1/app/user/info")));
    FAIL();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.errorCode(), "APP_LOCAL_TOKEN_UNAVAILABLE");
    EXPECT_EQ(e.message(), "T(error.token_unavailable)");
    EXPECT_FALSE(e.isNetwork());
  }
  // The lookup is shared by the whole process. An empty function replaces it so that later tests
  // don't get T(...) texts.
  TextLookup::install({});
  // ... but a caller's own Authorization header stays.
  HttpRequest mgmt = to("/api/v1/app/user/info");
  // The session still has no token and the path is the one just refused. The header set here is
  // the only difference, so it is what lets the request through.
  mgmt.headers.set("Authorization", QByteArray("Bearer m"));
  EXPECT_EQ(*runTask(stage.onRequest(mgmt)).headers.value("Authorization"), "Bearer m");
}

TEST_F(AuthStage, TokenReadIsTriedTwiceAndVersionIsReadOnce) {
  int versionReads = 0;
  AuthInterceptor stage(&secrets, {}, [&] {
    ++versionReads;
    return std::optional<QString>("1.2.3");
  });
  secrets.values.insert("auth_token", "t");
  // One failing read is covered by the second try, which returns "t". With two failures both tries
  // are used up, and the result is empty instead of an exception.
  secrets.failReads = 1;
  EXPECT_EQ(runTask(stage.readToken()), "t");
  secrets.failReads = 2;
  EXPECT_FALSE(runTask(stage.readToken()));
  EXPECT_EQ(stage.appVersion(), "1.2.3");
  EXPECT_EQ(stage.appVersion(), "1.2.3");
  EXPECT_EQ(versionReads, 1);
  // The session controller's value wins over the store.
  signIn(true);
  // The store still holds "t" at this point, so "tok" can only come from the controller.
  EXPECT_EQ(runTask(stage.readToken()), "tok");
}

TEST(ServiceStackConfig, ClientsNeedTheConfiguration) {
  // The configuration is process-wide, so it is cleared first in case an earlier test left it
  // initialized.
  AppConfig::reset();
  try {
    ServiceStack stack(ServiceStack::Options{QString(), HandshakeKeys::placeholder(), nullptr, {}, DeviceEnvironment{}});
    FAIL() << "built without AppConfig";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "AppConfig not initialized. Call AppConfig.init() in bootstrap.");
  }
  EXPECT_THROW(EndpointHealth::applyApiBase("http://127.0.0.1:1"), StateError);
  AppConfig::init(AppFlavor::prod);
  // The base is given with a trailing slash and all three clients report it without one. It is set
  // before the stack is built, since the clients are checked without any later update.
  AppConfig::setApiBase("http://127.0.0.1:2/");
  ServiceStack stack(ServiceStack::Options{QString(), HandshakeKeys::placeholder(), nullptr, {}, DeviceEnvironment{}});
  EXPECT_EQ(stack.api().baseUrl(), "http://127.0.0.1:2");
  EXPECT_EQ(stack.handshakeClient().baseUrl(), "http://127.0.0.1:2");
  EXPECT_EQ(stack.deviceClient().baseUrl(), "http://127.0.0.1:2");
  AppConfig::reset();
}

namespace {

// A store whose token read waits until the test answers it.
class HeldSecretStore : public SecretStore {
 public:
  AsyncResult<std::optional<QString>> answer;
  // The coroutine suspends here until the test calls set or fail on the answer. A failure is
  // rethrown from the await and so reaches the stage as a failed read.
  QCoro::Task<std::optional<QString>> read(const QString&) override { co_return co_await answer; }
  QCoro::Task<void> write(const QString&, const QString&) override { co_return; }
  QCoro::Task<void> writeAll(const QList<std::pair<QString, QString>>&) override { co_return; }
  QCoro::Task<void> remove(const QString&) override { co_return; }
};

}  // namespace

// The client (and its stages) can end while a request waits for the stored token: the stage
// then touches nothing of itself, whatever the read brings.
TEST(AuthStageLifetime, AStageThatEndedWhileTheTokenWasReadTouchesNothingOfItself) {
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case c : {Case{"read", false}, Case{"failed read", true}}) {
    SCOPED_TRACE(c.name);
    HeldSecretStore store;
    // Held by pointer so the test can destroy the stage while its coroutine is suspended. The
    // store is declared earlier and outlives both.
    auto stage = std::make_unique<AuthInterceptor>(&store, [] {}, [] { return std::optional<QString>("1.2.3"); });
    TaskProbe<HttpRequest> request(stage->onRequest(to("/api/v1/app/config/site")));
    // Shows that the request really is waiting in the token read. If it had already finished, the
    // reset below would test nothing.
    ASSERT_FALSE(request.done());
    stage.reset();
    // Answering the store resumes the coroutine of the destroyed stage, which must run to its end
    // from its own copies alone.
    if (c.fails)
      store.answer.fail(std::make_exception_ptr(std::runtime_error("storage unavailable (read)")));
    else
      store.answer.set(std::optional<QString>(QStringLiteral("stored-token")));
    ASSERT_TRUE(request.done());
    // Nothing was added by a stage that no longer exists.
    EXPECT_FALSE(request.get().headers.has("X-App-Version"));
  }
}
