// The HTTP layer: replies, statuses and each kind of transport failure.
#include "app/service/transport/http_client.h"
#include "app/service/transport/transfer_watch.h"
#include "local_http_server.h"
#include "tls_fixture.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace vosk;
using namespace vosk::test;

namespace {

struct HttpClientTest : ::testing::Test {
  FakeClock clock;
  FakeClock::Scope scope{clock};
  LocalHttpServer server;
  HttpClient client;

  HttpRequest request(const QString& path = "/x", HttpBody body = Json{{"a", 1}}) {
    HttpRequest r;
    r.baseUrl = server.baseUrl();
    r.setPathAndQuery(path);
    r.body = std::move(body);
    r.timeouts = {10'000, 10'000, 10'000};
    return r;
  }
  // A request to a TLS server, and a client that trusts the server's authority.
  HttpRequest requestTo(const LocalTlsServer& tls) {
    HttpRequest r = request();
    r.baseUrl = tls.baseUrl();
    return r;
  }
  static std::unique_ptr<HttpClient> trustingClient(const SelfSigned& identity) {
    auto trusting = std::make_unique<HttpClient>();
    trusting->setSslConfiguration(vosk::test::trusting(identity.certificate));
    return trusting;
  }
  // The transport failure a started request ends with.
  static TransportError failure(TaskProbe<HttpResponse>& probe) {
    detail::spinUntil([&] { return probe.done(); }, 20000);  // a guard for loopback I/O, not a test timer
    try {
      probe.get();
    } catch (const TransportError& e) {
      return e;
    }
    throw std::logic_error("did not fail");
  }
  TransportError failure(HttpRequest r) {
    TaskProbe<HttpResponse> probe(client.send(std::move(r)));
    return failure(probe);
  }
};

}  // namespace

TEST_F(HttpClientTest, JsonReplyIsDecoded) {
  server.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, R"({"ok":[1,2]})"}; };
  const HttpResponse r = runTask(client.send(request("/p?b=2&a=1")));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["ok"][1], 2);
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].target, "/p?b=2&a=1");
  EXPECT_EQ(server.requests()[0].body, R"({"a":1})");
  EXPECT_EQ(server.requests()[0].headers.value("content-type"), "application/json");
}

TEST_F(HttpClientTest, NonSuccessStatusKeepsTheReply) {
  server.handler = [](const SeenRequest&) {
    return CannedReply{CannedReply::Mode::answer, 503, R"({"message":"busy","error_code":"X"})"};
  };
  const TransportError e = failure(request());
  EXPECT_EQ(e.kind(), TransportErrorKind::badStatus);
  EXPECT_EQ(e.status(), 503);
  EXPECT_EQ(e.body()["message"], "busy");
}

TEST_F(HttpClientTest, RepliesThatAreNotJsonKeepTheirBytes) {
  server.handler = [](const SeenRequest&) {
    return CannedReply{CannedReply::Mode::answer, 200, "<html>hi</html>", "text/html"};
  };
  const HttpResponse r = runTask(client.send(request()));
  EXPECT_TRUE(r.body.is_null());
  EXPECT_TRUE(r.hasBody());
  EXPECT_EQ(r.raw, "<html>hi</html>");

  server.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::answer, 200, "\xff\xfe{}"}; };
  EXPECT_TRUE(runTask(client.send(request())).body.is_null());
}

TEST_F(HttpClientTest, HugeRepliesAreCutOff) {
  client.setMaxReplyBytes(1000);
  server.handler = [](const SeenRequest&) {
    return CannedReply{CannedReply::Mode::answer, 200, "\"" + QByteArray(5000, 'x') + "\""};
  };
  const TransportError e = failure(request());
  EXPECT_EQ(e.kind(), TransportErrorKind::other);
  EXPECT_EQ(*e.message(), "reply too large");
}

TEST_F(HttpClientTest, RefusedAndBrokenConnections) {
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    closedPort = probe.serverPort();
  }
  HttpRequest r = request();
  r.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
  EXPECT_EQ(failure(r).kind(), TransportErrorKind::connection);

  server.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::close}; };
  EXPECT_EQ(failure(request()).kind(), TransportErrorKind::connection);
}

TEST_F(HttpClientTest, SilentServerIsAReceiveTimeout) {
  server.handler = [](const SeenRequest&) { return CannedReply{CannedReply::Mode::silent}; };
  HttpRequest r = request();
  r.timeouts.receiveMs = 12'000;  // apart from the other limits, so the test can tell which one is armed
  const qint64 start = clock.monotonicMs();
  TaskProbe<HttpResponse> probe(client.send(r));
  // The client learns that its request is out from signals of Qt's network thread; the
  // receive limit is armed once they have arrived. The local server reads the request in a later
  // turn of the same event loop, which may come after the client has seen its bytes leave.
  ASSERT_TRUE(detail::spinUntil(
      [&] { return clock.hasTimerDueAt(start + 12'000) && !server.requests().empty(); }, 30000));
  EXPECT_EQ(server.requests().size(), 1u);
  clock.advance(11'999);
  EXPECT_FALSE(probe.done());
  clock.advance(1);
  EXPECT_EQ(failure(probe).kind(), TransportErrorKind::receiveTimeout);
}

TEST_F(HttpClientTest, TlsThatNeverCompletesIsAConnectTimeout) {
  // A plain TCP listener that never answers the TLS hello.
  server.setReadNothing(true);
  HttpRequest r = request();
  r.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
  TaskProbe<HttpResponse> probe(client.send(r));
  pumpEvents();
  clock.advance(10'000);
  EXPECT_EQ(failure(probe).kind(), TransportErrorKind::connectTimeout);
}

TEST_F(HttpClientTest, ARequestTheServerNeverReadsIsASendTimeout) {
  server.setReadNothing(true);
  HttpRequest r = request("/big", QByteArray(48 * 1024 * 1024, 'x'));
  r.timeouts.sendMs = 11'000;  // apart from the other limits, so the test can tell which one is armed
  const qint64 start = clock.monotonicMs();
  TaskProbe<HttpResponse> probe(client.send(r));
  // The connection stands (the send limit is armed) while the socket buffers fill.
  ASSERT_TRUE(detail::spinUntil([&] { return clock.hasTimerDueAt(start + 11'000); }, 30000));
  clock.advance(10'999);
  EXPECT_FALSE(probe.done());
  clock.advance(1);
  EXPECT_EQ(failure(probe).kind(), TransportErrorKind::sendTimeout);
}

TEST_F(HttpClientTest, RefusedCertificateAndTrustedOne) {
  const SelfSigned identity = SelfSigned::make();
  LocalTlsServer tls(identity);
  HttpRequest r = request();
  r.baseUrl = tls.baseUrl();
  EXPECT_EQ(failure(r).kind(), TransportErrorKind::certificate);

  HttpClient trustingClient;
  trustingClient.setSslConfiguration(trusting(identity.certificate));
  EXPECT_EQ(runTask(trustingClient.send(r)).body["tls"], true);
}

// The application starts the TLS set-up on a background thread at launch: requests that come
// while it runs are served as usual, with the certificate checks in place.
TEST_F(HttpClientTest, TlsSetUpInTheBackgroundServesTheRequestsThatComeMeanwhile) {
  HttpClient::prepareTls();
  HttpClient::prepareTls();  // a second call starts nothing
  const SelfSigned identity = SelfSigned::make();
  LocalTlsServer tls(identity);
  const HttpRequest r = requestTo(tls);
  const auto truster = trustingClient(identity);
  TaskProbe<HttpResponse> trusted(truster->send(r));
  EXPECT_EQ(failure(r).kind(), TransportErrorKind::certificate);
  detail::spinUntil([&] { return trusted.done(); }, 20000);  // a guard for loopback I/O, not a test timer
  ASSERT_TRUE(trusted.done());
  EXPECT_EQ(trusted.get().body["tls"], true);
}

// A request is on its way as soon as it is sent, not from a later turn of the event loop: work
// the UI thread has queued meanwhile (a page's first text layout at start-up) runs beside it
// instead of holding it back. The listener is never served by the event loop here.
TEST_F(HttpClientTest, ARequestReachesTheServerBeforeTheEventLoopTurnsAgain) {
  struct Case {
    const char* method;
    HttpBody body;
  };
  for (const Case& c : {Case{"GET", std::monostate{}}, Case{"POST", Json{{"a", 1}}}}) {
    SCOPED_TRACE(c.method);
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    HttpRequest r = request("/x", c.body);
    r.method = c.method;
    r.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
    TaskProbe<HttpResponse> probe(client.send(std::move(r)));
    // Blocks on the listening socket alone: the UI thread's queue is not run meanwhile.
    EXPECT_TRUE(listener.waitForNewConnection(20000));  // a guard for loopback I/O, not a test timer
    delete listener.nextPendingConnection();
    listener.close();
    EXPECT_NE(failure(probe).kind(), TransportErrorKind::cancelled);
  }
}

// Clients of one thread share their kept-alive connections: the boot's clients talk to one API
// port, and each held its own sockets, TLS state and connection thread.
TEST_F(HttpClientTest, ClientsShareAKeptAliveConnection) {
  HttpClient other;
  EXPECT_EQ(runTask(client.send(request("/a"))).status, 200);
  EXPECT_EQ(runTask(other.send(request("/b"))).status, 200);
  EXPECT_EQ(runTask(client.send(request("/c"))).status, 200);
  ASSERT_EQ(server.requests().size(), 3);
  EXPECT_EQ(server.requests()[1].connection, server.requests()[0].connection);
  EXPECT_EQ(server.requests()[2].connection, server.requests()[0].connection);
}

// A connection a client set up under its trust never carries the request of a client that trusts
// other authorities, in either order.
TEST_F(HttpClientTest, ClientsThatTrustOtherAuthoritiesNeverShareAConnection) {
  const SelfSigned identity = SelfSigned::make();
  LocalTlsServer tls(identity);
  const HttpRequest r = requestTo(tls);
  const auto truster = trustingClient(identity);
  EXPECT_EQ(runTask(truster->send(r)).body["tls"], true);
  EXPECT_EQ(failure(r).kind(), TransportErrorKind::certificate);
  EXPECT_EQ(runTask(truster->send(r)).body["tls"], true);

  // A client that changes its trust leaves the connections of the old one behind.
  HttpClient changing;
  changing.setSslConfiguration(trusting(identity.certificate));
  EXPECT_EQ(runTask(changing.send(r)).body["tls"], true);
  changing.setSslConfiguration(trusting(SelfSigned::make().certificate));
  TaskProbe<HttpResponse> refused(changing.send(r));
  EXPECT_EQ(failure(refused).kind(), TransportErrorKind::certificate);
}

// Sharing a manager keeps each request's own limits, and a client that goes away takes only its
// own requests with it.
TEST_F(HttpClientTest, SharedClientsKeepTheirOwnLimitsAndCancellation) {
  server.handler = [](const SeenRequest& seen) {
    if (seen.target.startsWith("/silent")) return CannedReply{CannedReply::Mode::silent};
    return CannedReply{};
  };
  HttpClient patient;
  auto leaving = std::make_unique<HttpClient>();
  HttpRequest quick = request("/silent-quick");
  quick.timeouts.receiveMs = 5'000;
  HttpRequest slow = request("/silent-slow");
  slow.timeouts.receiveMs = 9'000;
  const qint64 start = clock.monotonicMs();
  TaskProbe<HttpResponse> quickProbe(client.send(quick));
  TaskProbe<HttpResponse> slowProbe(patient.send(slow));
  TaskProbe<HttpResponse> abandoned(leaving->send(request("/silent-leaving")));
  ASSERT_TRUE(detail::spinUntil(
      [&] { return clock.hasTimerDueAt(start + 5'000) && clock.hasTimerDueAt(start + 9'000) && server.requests().size() == 3; },
      30000));

  leaving.reset();
  EXPECT_EQ(failure(abandoned).kind(), TransportErrorKind::cancelled);
  EXPECT_FALSE(quickProbe.done());
  EXPECT_FALSE(slowProbe.done());

  clock.advance(5'000);
  EXPECT_EQ(failure(quickProbe).kind(), TransportErrorKind::receiveTimeout);
  EXPECT_FALSE(slowProbe.done());
  // The other client still gets its answers while its own request waits.
  EXPECT_EQ(runTask(patient.send(request("/answered"))).status, 200);
  clock.advance(4'000);
  EXPECT_EQ(failure(slowProbe).kind(), TransportErrorKind::receiveTimeout);
}

TEST(TransferWatch, EachPhaseHasItsOwnLimit) {
  FakeClock clock;
  QObject context;
  std::vector<TransportErrorKind> fired;
  auto make = [&] {
    return std::make_unique<TransferWatch>(clock, HttpTimeouts{1000, 2000, 3000}, &context,
                                           [&](TransportErrorKind k) { fired.push_back(k); });
  };
  auto watch = make();
  watch->start();
  clock.advance(999);
  watch->connected();  // the connect limit no longer applies
  clock.advance(1999);
  watch->sent();
  clock.advance(2999);
  watch->received();  // reply bytes re-arm the receive limit
  clock.advance(2999);
  EXPECT_TRUE(fired.empty());
  clock.advance(1);
  EXPECT_EQ(fired, std::vector<TransportErrorKind>{TransportErrorKind::receiveTimeout});

  fired.clear();
  watch = make();
  watch->start();
  clock.advance(1000);
  EXPECT_EQ(fired, std::vector<TransportErrorKind>{TransportErrorKind::connectTimeout});

  fired.clear();
  watch = make();
  watch->start();
  watch->connected();
  clock.advance(2000);
  EXPECT_EQ(fired, std::vector<TransportErrorKind>{TransportErrorKind::sendTimeout});

  fired.clear();
  watch = make();
  watch->start();
  watch->received();  // a reply before the request was written out still ends the earlier phases
  watch->finish();
  clock.advance(10'000);
  EXPECT_TRUE(fired.empty());
}
