// The boot's connection steps against the local provider: dead candidates are refused loopback
// ports, the live one is the provider; the network wait probes loopback listeners.
#include "app/service/discovery/boot_connectivity.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/timeout_exception.h"
#include "app/service/discovery/boot_endpoints_adapter.h"
#include "app/service/discovery/endpoint_config.h"
#include "app/service/discovery/endpoint_settings.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/service/tests/loopback_clock.h"
#include "app/service/tests/service_fixture.h"

#include <QTcpServer>

namespace vosk::test {
namespace {

// Listening on port 0 lets the system pick a free port. The port is read before close, because a
// closed server reports 0, and afterwards a connection to it is refused at once instead of timing
// out.
QString deadUrl() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

class FakeEndpoints final : public BootEndpoints {
 public:
  QStringList candidates;
  QStringList resolutions;  // what each reResolve yields, in turn (the last one repeats)
  bool verifiedFlag = true;
  std::optional<QString> rescued;
  std::optional<QString> current;
  int reResolves = 0;
  int rescues = 0;

  QCoro::Task<QString> reResolve() override {
    // The index stops at the last entry: with two resolutions, calls one to four yield entries 0,
    // 1, 1, 1. With an empty list the index is -1, value() returns a null string and the call
    // throws below.
    const QString url = resolutions.value(std::min<int>(reResolves, int(resolutions.size()) - 1));
    // Counted before the failure check, so reResolves includes resolutions that threw.
    ++reResolves;
    if (url.isEmpty()) throw std::runtime_error("no candidate answered");
    current = url;
    co_return url;
  }
  QCoro::Task<std::optional<QString>> rescue() override {
    ++rescues;
    // A successful rescue also marks the endpoint verified, which is what the log line with
    // verified=true relies on. Without a rescued address nothing changes except the counter.
    if (rescued) {
      current = rescued;
      verifiedFlag = true;
    }
    co_return rescued;
  }
  bool verified() const override { return verifiedFlag; }
  QStringList resolvedCandidates() const override { return candidates; }
  std::optional<QString> resolverBaseUrl() const override { return current; }
};

class BootConnectivityTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    ASSERT_TRUE(reachable.listen(QHostAddress::LocalHost, 0));
    // The probe targets are replaced before the object under test exists, so no probe goes to a
    // real network. Tests start with the network down and call networkUp when they need it.
    networkDown();
    // The services are plain pointers to fixture members and to the stack. The offline state is
    // passed as a callback, so a test can change it while a connect is running.
    boot = std::make_unique<BootConnectivity>(BootConnectivity::Services{
        &stack->sessions(), &stack->devices(), &prober, &stack->api(), &stack->handshakeClient(),
        &stack->deviceClient(), &endpoints, [this] { return offline; }});
    // Each status is stored with its time on the fake clock, which lets the tests measure the
    // pauses between attempts.
    QObject::connect(boot.get(), &BootConnectivity::statusChanged,
                     [this](const QString& key) { statuses.push_back({key, clock.monotonicMs()}); });
    // Opens the run that permits one network wait; a further beginRun permits another.
    boot->beginRun();
  }
  void TearDown() override {
    // Goes first because it holds pointers into the stack that belongs to the base fixture. The
    // overrides are process-wide and would otherwise reach later tests.
    boot.reset();
    BuildSettings::clearOverrides();
    ServiceFixture::TearDown();
  }

  void networkDown() {
    const QString closed = QUrl(deadUrl()).authority();
    BuildSettings::setOverride(BuildSettings::kStackProbeV4Targets, nlohmann::json::array({closed.toStdString()}));
    BuildSettings::setOverride(BuildSettings::kStackProbeV6Targets, nlohmann::json::array());
  }
  void networkUp() {
    BuildSettings::setOverride(BuildSettings::kStackProbeV4Targets,
                               nlohmann::json::array({QStringLiteral("127.0.0.1:%1").arg(reachable.serverPort()).toStdString()}));
  }
  void pointAt(const QString& url) { boot->applyApiBase(url); }

  // Lets loopback I/O settle between steps of the fake clock, until the task ends.
  template <typename T>
  void drive(TaskProbe<T>& task, qint64 stepMs = 100) {
    // The clock moves only in steps between requests, so a fake timeout doesn't overtake loopback
    // traffic that takes real time. A failed assertion here leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(driveBetweenRequests(clock, [&] { return task.done(); }, stepMs, 25));
  }

  int count(const QString& key) const {
    return int(std::count_if(statuses.begin(), statuses.end(), [&](const auto& s) { return s.first == key; }));
  }
  std::vector<qint64> timesOf(const QString& key) const {
    std::vector<qint64> out;
    for (const auto& s : statuses)
      if (s.first == key) out.push_back(s.second);
    return out;
  }
  // Matches by prefix because the attempt number and the error text follow it in the message.
  int warnings(const QString& prefix) const {
    return int(std::count_if(logs.begin(), logs.end(), [&](const LogLine& l) {
      return l.level == ServiceLog::Level::warn && l.message.startsWith(prefix);
    }));
  }

  QTcpServer reachable;
  NetworkStackProber prober;
  FakeEndpoints endpoints;
  bool offline = false;
  std::unique_ptr<BootConnectivity> boot;
  std::vector<std::pair<QString, qint64>> statuses;
};

TEST_F(BootConnectivityTest, QuickRetriesMoveThroughVerifiedCandidatesThenResolveAfresh) {
  // Attempt 1 fails on dead0, attempt 2 on dead1 and attempt 3 on dead2. With no candidate left, a
  // fresh resolution yields the provider and attempt 4 succeeds.
  const QString dead0 = deadUrl(), dead1 = deadUrl(), dead2 = deadUrl();
  endpoints.candidates = {dead0, dead1, dead2};
  endpoints.resolutions = {server.baseUrl()};
  pointAt(dead0);
  TaskProbe<void> task(boot->connectWithRetry());
  drive(task);
  // Rethrows a failure of the task, so a connect that ended with an error fails the test here and
  // not in a later, less clear check.
  task.get();

  EXPECT_EQ(AppConfig::apiBase(), server.baseUrl());
  EXPECT_EQ(stack->handshakeClient().baseUrl(), server.baseUrl());
  EXPECT_EQ(handshakes(), 1);
  EXPECT_EQ(registrations(), 1);
  EXPECT_EQ(endpoints.reResolves, 1);  // only once every candidate was tried
  EXPECT_EQ(warnings("boot connect attempt "), 3);
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "boot connect attempt 3/4 failed, retrying: "));
  EXPECT_TRUE(logged(ServiceLog::Level::info, "boot connect failover → " + dead1));
  EXPECT_TRUE(logged(ServiceLog::Level::info, "boot connect failover → " + dead2));
  EXPECT_EQ(count("boot.waitingNetwork"), 0);
  // Attempt j waits j × 300 ms before the next one.
  const auto attempts = timesOf("boot.connecting");
  ASSERT_EQ(attempts.size(), 4u);
  // Lower bounds only: the clock advances in 100 ms steps and also moves while an attempt is under
  // way, so the gaps can be longer than the pause.
  EXPECT_GE(attempts[1] - attempts[0], 300);
  EXPECT_GE(attempts[2] - attempts[1], 600);
  EXPECT_GE(attempts[3] - attempts[2], 900);
  EXPECT_EQ(statuses.back().first, "boot.preparingDevice");
}

TEST_F(BootConnectivityTest, FourthFailureWaitsForTheNetworkOnceThenResolvesAndTriesAgain) {
  const QString dead0 = deadUrl();
  endpoints.candidates = {dead0};
  // Three dead results feed the quick retries, and the fourth is used after the network wait. An
  // earlier live entry would end the test before it reached the wait.
  endpoints.resolutions = {deadUrl(), deadUrl(), deadUrl(), server.baseUrl()};
  pointAt(dead0);
  networkUp();
  TaskProbe<void> task(boot->connectWithRetry());
  drive(task);
  task.get();
  // Attempts 1-3 retried quickly (each re-resolving: the one candidate was used up at once),
  // attempt 4 led to the network wait and a fourth resolution, attempt 5 got through.
  EXPECT_EQ(count("boot.connecting"), 5);
  EXPECT_EQ(count("boot.waitingNetwork"), 1);
  // Four attempts failed but only three warnings appear: the fourth failure leads to the wait and
  // isn't announced as a retry.
  EXPECT_EQ(warnings("boot connect attempt "), 3);
  EXPECT_EQ(endpoints.reResolves, 4);
  EXPECT_TRUE(logged(ServiceLog::Level::info, "boot: network reachable, resuming"));
  EXPECT_TRUE(boot->networkWaitDone());
  EXPECT_EQ(AppConfig::apiBase(), server.baseUrl());
  EXPECT_EQ(registrations(), 1);
}

TEST_F(BootConnectivityTest, OfflineAtTheFirstFailureWaitsAtOnceUntilTheNetworkIsBack) {
  const QString dead0 = deadUrl();
  endpoints.candidates = {dead0};
  endpoints.resolutions = {server.baseUrl()};
  pointAt(dead0);
  offline = true;
  TaskProbe<void> task(boot->connectWithRetry());
  // The fake clock isn't advanced here, so the wait must begin without any retry pause before it.
  ASSERT_TRUE(detail::spinUntil([&] { return count("boot.waitingNetwork") == 1; }, 5000));
  const qint64 waitStarted = timesOf("boot.waitingNetwork")[0];
  clock.advance(3'000);
  // Both signs of the network change together, three seconds into the wait. The second attempt
  // must therefore start at least 3000 ms after the wait began.
  offline = false;
  networkUp();
  drive(task);
  task.get();
  EXPECT_EQ(warnings("boot connect attempt "), 0);
  EXPECT_EQ(count("boot.connecting"), 2);
  EXPECT_GE(timesOf("boot.connecting")[1] - waitStarted, 3'000);
  // The single resolution follows the wait; no quick retry took place that could have asked for
  // one.
  EXPECT_EQ(endpoints.reResolves, 1);
  EXPECT_EQ(AppConfig::apiBase(), server.baseUrl());
}

TEST_F(BootConnectivityTest, TheNetworkWaitRunsOncePerRun) {
  pointAt(deadUrl());
  endpoints.resolutions = {deadUrl()};
  offline = true;
  TaskProbe<void> first(boot->connectWithRetry());
  // Bigger steps get through the whole network wait with fewer rounds. Nothing answers the probes,
  // because the fixture leaves the network down.
  drive(first, 500);
  ASSERT_TRUE(first.failed());
  EXPECT_TRUE(logged(ServiceLog::Level::warn, "boot: network wait timed out"));
  // The caller gets an error that still counts as a network failure, so running out of waiting
  // time doesn't hide its kind.
  EXPECT_TRUE(BootConnectivity::isNetworkFailure(first.error()));
  const auto waits = timesOf("boot.waitingNetwork");
  ASSERT_EQ(waits.size(), 1u);

  // Later in the same run a failure that would wait again ends at once.
  const qint64 before = clock.monotonicMs();
  TaskProbe<void> second(boot->connectWithRetry());
  drive(second);
  EXPECT_TRUE(second.failed());
  EXPECT_EQ(count("boot.waitingNetwork"), 1);
  // Measured on the fake clock: the second connect neither waits again nor goes through the quick
  // retries, whose pauses of 300, 600 and 900 ms would add up to 1800 ms.
  EXPECT_LT(clock.monotonicMs() - before, 1'000);

  // A new run may wait again.
  boot->beginRun();
  // The offline flag is still set, so the first failure again leads straight to the wait. This
  // time a probe target answers and the resolution is live, so the run succeeds.
  networkUp();
  endpoints.resolutions = {server.baseUrl()};
  TaskProbe<void> third(boot->connectWithRetry());
  drive(third);
  third.get();
  EXPECT_EQ(count("boot.waitingNetwork"), 2);
}

TEST_F(BootConnectivityTest, DevelopmentBuildOnlyRetriesWithoutResolvingOrFailingOver) {
  // The flavor is chosen at init, so the fixture's configuration is reset first. Pointing the
  // clients at the dead address comes afterwards, since it needs an initialized configuration.
  AppConfig::reset();
  AppConfig::init(AppFlavor::dev);
  const QString dead0 = deadUrl();
  pointAt(dead0);
  // The provider is offered both as a candidate and as a resolution. If this build used either one
  // the connect would succeed, so the failure below shows that it used neither.
  endpoints.candidates = {deadUrl(), server.baseUrl()};
  endpoints.resolutions = {server.baseUrl()};
  networkUp();
  TaskProbe<void> task(boot->connectWithRetry());
  drive(task);
  ASSERT_TRUE(task.failed());
  EXPECT_EQ(count("boot.connecting"), 5);  // three quick retries, the wait, one more
  EXPECT_EQ(endpoints.reResolves, 0);
  EXPECT_EQ(AppConfig::apiBase(), dead0);
}

TEST_F(BootConnectivityTest, ResolveFallsBackToTheRescueWhenNothingAnswered) {
  // The resolution returns an address here and doesn't throw. The rescue is triggered by the
  // endpoint being unverified.
  endpoints.resolutions = {deadUrl()};
  endpoints.verifiedFlag = false;
  endpoints.rescued = server.baseUrl();
  runTask(boot->resolveEndpoint());
  EXPECT_EQ(endpoints.rescues, 1);
  EXPECT_EQ(AppConfig::apiBase(), server.baseUrl());
  EXPECT_EQ(stack->api().baseUrl(), server.baseUrl());
  EXPECT_TRUE(logged(ServiceLog::Level::info, "endpoint resolved: " + server.baseUrl() + " (verified=true)"));
  EXPECT_EQ(count("boot.resolvingEndpoint"), 1);
  EXPECT_EQ(count("boot.rescuing"), 1);

  // Verified: no rescue; a resolution that fails goes to the caller.
  endpoints.verifiedFlag = true;
  // The resolution is the same dead address as before, but the flag is now true and the rescue
  // count stays at 1.
  runTask(boot->resolveEndpoint());
  EXPECT_EQ(endpoints.rescues, 1);
  // An empty entry makes the fake's reResolve throw.
  endpoints.resolutions = {QString()};
  EXPECT_THROW(runTask(boot->resolveEndpoint()), std::runtime_error);
}

TEST_F(BootConnectivityTest, OverTheEndpointConfigurationResolvesByHelloAndFailsOverToAVerifiedCandidate) {
  // Resolution accepts an address that answers this route, so the provider has to serve it before
  // resolveEndpoint runs.
  server.route(QStringLiteral("/api/v1/app/hello"),
               [](sim::RouteContext&) { return sim::RouteReply::object({{"hello", true}}); });
  const QString dead = deadUrl();
  EndpointSettings settings;
  settings.relayIps = {QStringLiteral("127.0.0.1")};
  // One relay address and two ports make two candidates. The closed port can't answer, which
  // leaves the provider as the only verified one.
  settings.httpPorts = {QUrl(dead).port(), int(server.port())};
  // The rescue location is on the closed port as well, so a rescue could not supply the address
  // that the test expects.
  settings.rescueLocations = {dead + QStringLiteral("/rescue.bin")};
  EndpointConfig config(settings);
  // The adapter points to the configuration and the boot object points to the adapter, so the
  // order of declaration keeps each alive for its user.
  BootEndpointsAdapter adapter(&config);
  BootConnectivity real({&stack->sessions(), &stack->devices(), &prober, &stack->api(), &stack->handshakeClient(),
                         &stack->deviceClient(), &adapter, [] { return false; }});

  TaskProbe<void> resolve(real.resolveEndpoint());
  drive(resolve);
  resolve.get();
  EXPECT_TRUE(adapter.verified());
  EXPECT_EQ(adapter.resolvedCandidates(), QStringList{server.baseUrl()});
  EXPECT_EQ(AppConfig::apiBase(), server.baseUrl());
  EXPECT_EQ(stack->deviceClient().baseUrl(), server.baseUrl());

  // The session endpoint goes dark: the first retry moves to the verified candidate.
  real.applyApiBase(dead);
  TaskProbe<void> connect(real.connectWithRetry());
  drive(connect);
  connect.get();
  EXPECT_TRUE(logged(ServiceLog::Level::info, "boot connect failover → " + server.baseUrl()));
  EXPECT_EQ(AppConfig::apiBase(), server.baseUrl());
  EXPECT_EQ(registrations(), 1);
}

TEST_F(BootConnectivityTest, ServicesComeFromTheRegistry) {
  auto& registry = ServiceRegistry::instance();
  auto services = BootConnectivity::Services::fromRegistry(registry);
  EXPECT_EQ(services.sessions, &stack->sessions());
  EXPECT_EQ(services.deviceClient, &stack->deviceClient());
  // No endpoint configuration is registered yet, and the missing service shows up as null instead
  // of an exception.
  EXPECT_EQ(services.endpoints, nullptr);
  EndpointConfig config(EndpointSettings{});
  registry.putExternal(&config);
  registry.putExternal(&prober);
  services = BootConnectivity::Services::fromRegistry(registry);
  EXPECT_NE(services.endpoints, nullptr);
  EXPECT_EQ(services.prober, &prober);
  // Both entries are addresses of objects owned elsewhere, one of them local to this test, so they
  // are taken out before those objects end.
  registry.remove<EndpointConfig>();
  registry.remove<NetworkStackProber>();
}

TEST(BootNetworkFailures, Classification) {
  // The error code is what separates the two ApiException cases: without one the exception stands
  // for no answer and counts as network, with one it does not.
  ApiException::Fields coded;
  coded.errorCode = QStringLiteral("APP_X");
  const struct {
    std::exception_ptr error;
    bool network;
  } cases[] = {
      {std::make_exception_ptr(ApiException(QStringLiteral("no answer"))), true},
      {std::make_exception_ptr(ApiException(coded)), false},
      {std::make_exception_ptr(TimeoutException(QStringLiteral("x"), 10)), true},
      {std::make_exception_ptr(std::runtime_error("boom")), false},
      {std::make_exception_ptr(TransportError(HttpRequest{}, TransportErrorKind::connection)), true},
  };
  for (const auto& c : cases) EXPECT_EQ(BootConnectivity::isNetworkFailure(c.error), c.network);
}

}  // namespace
}  // namespace vosk::test
