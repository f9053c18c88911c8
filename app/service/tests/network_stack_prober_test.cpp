// The network-stack prober against loopback listeners: 127.0.0.1 and ::1 stand for the public
// resolvers of each family; closed ports stand for an unreachable family.
#include "app/service/discovery/network_stack_prober.h"

#include "app/foundation/build_settings.h"
#include "app/service/service_log.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_connectivity_watcher.h"
#include "test_support/task_runner.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace vosk {
namespace {

// Counts the connections a loopback listener accepted.
class Listener {
 public:
  // Port 0 lets the system pick a free port. An accepted socket is counted and then dropped, since
  // a probe needs no more than the connection itself.
  explicit Listener(const QHostAddress& address) {
    ok_ = server_.listen(address, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (auto* s = server_.nextPendingConnection()) {
        ++accepted_;
        s->deleteLater();
      }
    });
  }
  bool ok() const { return ok_; }
  QString target() const { return ProbeTarget{server_.serverAddress(), server_.serverPort()}.text(); }
  // The kernel completes a connection before the newConnection slot has run, so events are pumped
  // first. Otherwise the count could lag behind a probe that has already ended.
  int accepted() {
    test::pumpEvents();
    return accepted_;
  }

 private:
  QTcpServer server_;
  bool ok_ = false;
  int accepted_ = 0;
};

// A port on 127.0.0.1 that refuses connections: one that was just free.
QString refusedTarget(const QHostAddress& address = QHostAddress::LocalHost) {
  QTcpServer probe;
  probe.listen(address, 0);
  // The port must be read before close(), because serverPort() gives 0 once the server no longer
  // listens.
  const quint16 port = probe.serverPort();
  probe.close();
  return ProbeTarget{address, port}.text();
}

// A listener whose accept queue is full: the kernel drops further connection attempts, so they
// neither connect nor fail until the prober's own time limit.
class Blackhole {
 public:
  // Nothing here ever calls accept(), so the filler connection stays in the queue and keeps its
  // place taken for the life of the object.
  Blackhole() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The address is bound with port 0, and getsockname() then writes the chosen port back into
    // addr, which the filler uses to connect. On any failure ok_ stays false, and the test stops
    // at its assertion.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 0) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // This blocking connect returns without an accept(), because the kernel finishes the handshake
    // for a queued connection by itself.
    ok_ = ::connect(filler_, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  }
  ~Blackhole() {
    if (filler_ >= 0) ::close(filler_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }
  QString target() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

 private:
  int fd_ = -1;
  int filler_ = -1;
  quint16 port_ = 0;
  bool ok_ = false;
};

// Binding is the check, since a container may lack ::1 altogether. The trial listener closes on
// return.
bool ipv6LoopbackUsable() {
  QTcpServer server;
  return server.listen(QHostAddress::LocalHostIPv6, 0);
}

// Replaces both target lists at once, as JSON arrays of strings. An empty list leaves that family
// with nothing to probe. The overrides outlive the call, and TearDown clears them.
void setTargets(const QStringList& v4, const QStringList& v6) {
  auto list = [](const QStringList& items) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& s : items) a.push_back(s.toStdString());
    return a;
  };
  BuildSettings::setOverride(BuildSettings::kStackProbeV4Targets, list(v4));
  BuildSettings::setOverride(BuildSettings::kStackProbeV6Targets, list(v6));
}

// Gives each test a prober on a fake clock and collects the log lines. Members are destroyed in
// reverse order, so the prober goes before the scope and the clock it was built under.
class ProberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceLog::setCapture([this](ServiceLog::Level, const QString& m, const QString&) { logs << m; });
  }
  void TearDown() override {
    // The capture writes into logs through this, so it must be gone before the fixture is
    // destroyed.
    ServiceLog::setCapture({});
    BuildSettings::clearOverrides();
  }
  bool logged(const QString& part) const {
    return std::any_of(logs.begin(), logs.end(), [&](const QString& l) { return l.contains(part); });
  }

  test::FakeClock clock;
  test::FakeClock::Scope scope{clock};
  NetworkStackProber prober;
  QStringList logs;
};

TEST(ProbeTargets, ParseAndFormat) {
  // The port defaults to 443. An IPv6 address needs brackets to carry a port, since its own colons
  // would make a bare suffix ambiguous.
  EXPECT_EQ(ProbeTarget::parse("1.1.1.1")->text(), "1.1.1.1:443");
  EXPECT_EQ(ProbeTarget::parse("127.0.0.1:8443")->text(), "127.0.0.1:8443");
  EXPECT_EQ(ProbeTarget::parse("2606:4700:4700::1111")->text(), "[2606:4700:4700::1111]:443");
  EXPECT_EQ(ProbeTarget::parse("[::1]:9")->text(), "[::1]:9");
  // In turn: nothing, a name instead of an address, port zero, a port that is no number, an
  // unclosed bracket, and a port without its colon.
  for (const char* bad : {"", "host.example", "1.1.1.1:0", "1.1.1.1:x", "[::1", "[::1]9"})
    EXPECT_FALSE(ProbeTarget::parse(QString::fromLatin1(bad))) << bad;
}

TEST(ProbeTargets, BuiltInTargetsAreFourPublicAddressesPerFamily) {
  // This test has no fixture, so it clears the overrides itself to see the built-in lists.
  BuildSettings::clearOverrides();
  const auto v4 = NetworkStackProber::v4Targets();
  const auto v6 = NetworkStackProber::v6Targets();
  ASSERT_EQ(v4.size(), 4);
  ASSERT_EQ(v6.size(), 4);
  for (const auto& t : v4 + v6) {
    EXPECT_EQ(t.port, 443);
    EXPECT_TRUE(t.address.isGlobal()) << t.text().toStdString();
  }
}

TEST_F(ProberTest, MisplacedTargetsAreSkipped) {
  setTargets({"::1", "127.0.0.1:5", "nonsense"}, {"127.0.0.1"});
  EXPECT_EQ(NetworkStackProber::v4Targets().size(), 1);
  EXPECT_TRUE(NetworkStackProber::v6Targets().isEmpty());
}

TEST_F(ProberTest, Ipv4OnlyProbesIpv6AgainInTheSecondPass) {
  Listener v4(QHostAddress::LocalHost);
  ASSERT_TRUE(v4.ok());
  // The refused target comes first, so the family must count as reached through any one of its
  // targets.
  setTargets({refusedTarget(), v4.target()}, {refusedTarget(QHostAddress::LocalHostIPv6)});
  QSignalSpy stackSpy(&prober, &NetworkStackProber::stackChanged);
  EXPECT_EQ(test::runTask(prober.probe()), NetworkStack::v4Only);
  EXPECT_EQ(prober.stack(), NetworkStack::v4Only);
  EXPECT_TRUE(prober.anyReachable());
  EXPECT_FALSE(prober.probing());
  // The test never moves the clock, so the time of the probe equals the present time exactly.
  EXPECT_EQ(prober.lastProbeAt(), clock.now());
  EXPECT_EQ(stackSpy.count(), 1);
  EXPECT_EQ(v4.accepted(), 1);  // the second pass left the reached family alone
  EXPECT_TRUE(logged("[stack] round 1/2: v4=true v6=false"));
  EXPECT_TRUE(logged("[stack] round 2/2: v4=true v6=false"));
  EXPECT_TRUE(logged("network stack probe → v4Only"));
}

TEST_F(ProberTest, Ipv6Only) {
  if (!ipv6LoopbackUsable()) GTEST_SKIP() << "::1 cannot be bound in this sandbox; the IPv6 case needs it";
  Listener v6(QHostAddress::LocalHostIPv6);
  ASSERT_TRUE(v6.ok());
  setTargets({refusedTarget(), refusedTarget()}, {v6.target()});
  EXPECT_EQ(test::runTask(prober.probe()), NetworkStack::v6Only);
  EXPECT_TRUE(prober.anyReachable());
  EXPECT_EQ(v6.accepted(), 1);
}

TEST_F(ProberTest, BothFamiliesInTheFirstPassEndTheProbe) {
  if (!ipv6LoopbackUsable()) GTEST_SKIP() << "::1 cannot be bound in this sandbox; the dual-stack case needs it";
  Listener v4(QHostAddress::LocalHost);
  Listener v6(QHostAddress::LocalHostIPv6);
  setTargets({v4.target()}, {refusedTarget(QHostAddress::LocalHostIPv6), v6.target()});
  EXPECT_EQ(test::runTask(prober.probe()), NetworkStack::dual);
  // The second pass is there for a family that was missed, so with both reached its log line must
  // be absent.
  EXPECT_FALSE(logged("round 2/2"));
  EXPECT_EQ(v4.accepted(), 1);
  EXPECT_EQ(v6.accepted(), 1);
}

TEST_F(ProberTest, NothingReachedIsV4OnlyWithoutReachability) {
  setTargets({refusedTarget(), refusedTarget()}, {refusedTarget(QHostAddress::LocalHostIPv6)});
  // v4Only is also the result when nothing answers. Only anyReachable() tells this case from a
  // real IPv4-only network.
  EXPECT_EQ(test::runTask(prober.probe()), NetworkStack::v4Only);
  EXPECT_FALSE(prober.anyReachable());
  EXPECT_TRUE(logged("round 2/2: v4=false v6=false"));
  EXPECT_TRUE(logged(" FAIL "));
}

TEST_F(ProberTest, SilentTargetsTimeOutAfterOneAndAHalfSecondsPerPass) {
  Blackhole hole;
  ASSERT_TRUE(hole.ok());
  setTargets({hole.target()}, {});
  // The probe is held rather than awaited, so that the test can move the clock while it runs. The
  // two passes end at 1500 and 3000 ms.
  test::TaskProbe<NetworkStack> probe(prober.probe());
  clock.advance(1'499);
  EXPECT_FALSE(probe.done());
  clock.advance(1);  // the first pass gives up
  EXPECT_FALSE(probe.done());
  clock.advance(1'500);  // and the second
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(probe.get(), NetworkStack::v4Only);
  EXPECT_FALSE(prober.anyReachable());
  EXPECT_TRUE(logged(QStringLiteral("[stack] v4 %1 TIMEOUT 1500ms").arg(hole.target())));
}

TEST_F(ProberTest, CallersDuringAProbeShareIt) {
  Listener v4(QHostAddress::LocalHost);
  setTargets({v4.target()}, {});
  test::TaskProbe<NetworkStack> first(prober.probe());
  EXPECT_TRUE(prober.probing());
  // These calls come while the first probe is still running. All three must get its result, and
  // the single accepted connection shows that no further probe was started.
  test::TaskProbe<NetworkStack> second(prober.probe());
  test::TaskProbe<NetworkStack> third(prober.probe());
  ASSERT_TRUE(test::detail::spinUntil([&] { return first.done() && second.done() && third.done(); }, 10'000));
  EXPECT_EQ(first.get(), NetworkStack::v4Only);
  EXPECT_EQ(second.get(), NetworkStack::v4Only);
  EXPECT_EQ(third.get(), NetworkStack::v4Only);
  EXPECT_EQ(v4.accepted(), 1);
  EXPECT_FALSE(prober.probing());
  // A probe after the shared one ends is a new probe.
  EXPECT_EQ(test::runTask(prober.probe()), NetworkStack::v4Only);
  EXPECT_EQ(v4.accepted(), 2);
}

TEST_F(ProberTest, BurstOfConnectivityEventsGivesOneProbe800msAfterTheLast) {
  Listener v4(QHostAddress::LocalHost);
  setTargets({v4.target()}, {});
  test::FakeConnectivityWatcher watcher;
  NetworkStackProber watching(&watcher);
  watching.start();
  // The events come at 0, 100, 200, 300 and 400 ms, and the loop leaves the clock at 500. The last
  // one sets the due time to 400 + 800 = 1200 ms, so 699 more reaches 1199, one short.
  for (int i = 0; i < 5; ++i) {
    watcher.report({ConnectionKind::wifi});
    clock.advance(100);
  }
  clock.advance(699);
  EXPECT_FALSE(watching.lastProbeAt().isValid());
  // Taken before the step, this is the 1200 ms mark. The connection needs real time, but the fake
  // clock stands still meanwhile, so lastProbeAt() can be compared exactly.
  const QDateTime due = clock.now().addMSecs(1);
  clock.advance(1);
  ASSERT_TRUE(test::detail::spinUntil([&] { return watching.lastProbeAt().isValid(); }, 10'000));
  EXPECT_EQ(watching.lastProbeAt(), due);
  EXPECT_EQ(v4.accepted(), 1);
  EXPECT_EQ(watching.stack(), NetworkStack::v4Only);

  watching.close();
  watcher.report({ConnectionKind::none});
  // Far more than the 800 ms delay, so a probe still armed after close() would have shown up as a
  // second connection.
  clock.advance(5'000);
  EXPECT_EQ(v4.accepted(), 1);
}

TEST(NetworkStackNames, TextAndWireForms) {
  EXPECT_EQ(enumText(NetworkStack::v6Only), "NetworkStack.v6Only");
  EXPECT_EQ(networkStackWire(NetworkStack::v4Only), "v4");
  EXPECT_EQ(networkStackWire(NetworkStack::v6Only), "v6");
  EXPECT_EQ(networkStackWire(NetworkStack::dual), "dual");
  // An unknown stack has no wire form, so callers must check the result before sending it.
  EXPECT_FALSE(networkStackWire(NetworkStack::unknown));
}

}  // namespace
}  // namespace vosk
