// The HTTP layer on the wire: keep-alive, pipelining, bounds and garbage.
#include "sim/provider/http_server.h"
#include "sim/provider/tests/test_client.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

namespace vosk::sim::test {
namespace {

// Runs an HttpServer on a local port with a handler that notes each request and either answers at
// once with its path and body length or, when hold is set, keeps the replier so that a test can
// reply late, drop or cut.
class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<HttpServer>([this](const HttpRequest& request, HttpReplier replier) {
      // Noted before the hold check, so seen[i] and held[i] belong together when hold is set from
      // the start.
      seen.append(request);
      if (hold) {
        held.append(replier);
        return;
      }
      HttpResponse r;
      r.body = "{\"path\":\"" + request.path.toUtf8() + "\",\"len\":" + QByteArray::number(request.body.size()) + "}";
      replier.send(r);
    });
    // Port 0 lets the system pick a free port; tests read it back with port().
    ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
  }

  // In "HTTP/1.1 200 OK" the three digits start at offset 9. Anything else, including an empty
  // reply, gives 0, which matches no expected status.
  static int statusOf(const QByteArray& response) {
    return response.startsWith("HTTP/1.1 ") ? response.mid(9, 3).toInt() : 0;
  }

  std::unique_ptr<HttpServer> server;
  QList<HttpRequest> seen;
  QList<HttpReplier> held;
  bool hold = false;
};

TEST_F(HttpServerTest, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, server->port());
  ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
  // Both requests go out in one write, so the server must find where the first body ends from its
  // length of 3 and keep the rest for the second.
  socket.write("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
               "POST /b?q=1 HTTP/1.1\r\nHost: x\r\ncontent-length: 0\r\n\r\n");
  QByteArray in;
  ASSERT_TRUE(waitUntil([&] {
    in += socket.readAll();
    // Two status lines can be there before the second body is, so the closing brace is awaited
    // too.
    return in.count("HTTP/1.1 200") == 2 && in.endsWith("}");
  }));
  EXPECT_LT(in.indexOf("\"/a\""), in.indexOf("\"/b\""));
  EXPECT_TRUE(in.contains("Connection: keep-alive"));
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].body, "abc");
  EXPECT_EQ(seen[1].path, "/b");
  EXPECT_EQ(seen[1].query, "q=1");
  // Sent in lower case and asked for in upper case: header names ignore case.
  EXPECT_EQ(seen[1].header("CONTENT-LENGTH"), "0");

  // The same connection still serves a request that arrives in pieces.
  socket.write("POST /c HTTP/1.1\r\nContent-");
  // A condition that stays false just runs the event loop for 50 ms, so the server sees this piece
  // before the next one is written.
  waitUntil([] { return false; }, 50);
  socket.write("Length: 2\r\n\r\nx");
  waitUntil([] { return false; }, 50);
  // One of the two body bytes is still missing, so the handler must not have been called.
  EXPECT_EQ(seen.size(), 2);
  socket.write("y");
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen[2].body, "xy");
  EXPECT_EQ(server->connectionCount(), 1);
}

TEST_F(HttpServerTest, GarbageGetsAnErrorAndAClose) {
  struct Case {
    QByteArray bytes;
    int status;
  };
  // Each case breaks one rule: the request line, the version, header syntax, line endings, body
  // length, transfer coding or size. The run of 'z' has no line end at all, so the server must
  // give up without waiting for one. The last case passes its length, 8, because the text starts
  // with a zero byte.
  const Case cases[] = {
      {"hello there\r\n\r\n", 400},
      {"POST  /a HTTP/1.1\r\n\r\n", 400},
      {"POST a HTTP/1.1\r\n\r\n", 400},
      {"POST /a HTTP/2.0\r\n\r\n", 505},
      {"POST /a HTTP/1.1\r\nBad Header\r\n\r\n", 400},
      {"POST /a HTTP/1.1\r\nX: 1\r\n folded\r\n\r\n", 400},
      {"POST /a HTTP/1.1\nHost: x\r\n\r\n", 400},
      {"POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
      {"POST /a HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413},
      {"POST /a HTTP/1.1\r\nX: " + QByteArray(40 * 1024, 'a') + "\r\n\r\n", 431},
      {QByteArray(40 * 1024, 'z'), 431},
      {QByteArray("\x00\x01\x02\xff\r\n\r\n", 8), 400},
  };
  for (const Case& c : cases) {
    // Each case uses its own connection, as the server closes it after the error.
    const QByteArray out = rawExchange(server->port(), c.bytes);
    EXPECT_EQ(statusOf(out), c.status) << c.bytes.left(60).toStdString();
    EXPECT_TRUE(out.contains("Connection: close")) << c.bytes.left(60).toStdString();
  }
  // None of the bad requests may reach the handler.
  EXPECT_TRUE(seen.isEmpty());
  // Still serving.
  EXPECT_EQ(statusOf(rawExchange(server->port(), "POST /ok HTTP/1.1\r\nConnection: close\r\n\r\n")), 200);
}

TEST_F(HttpServerTest, HttpOneZeroClosesAfterTheReplyUnlessKeptAlive) {
  // HTTP/1.0 closes by default, the reverse of 1.1, so the reply must say so without being asked.
  const QByteArray out = rawExchange(server->port(), "POST /x HTTP/1.0\r\n\r\n");
  EXPECT_EQ(statusOf(out), 200);
  EXPECT_TRUE(out.contains("Connection: close"));
}

TEST_F(HttpServerTest, LateRepliesAfterThePeerLeftAreHarmless) {
  hold = true;
  {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("POST /slow HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    EXPECT_TRUE(held[0].connected());
    // abort() closes at once without a reply having been sent, while the test still holds the
    // replier.
    socket.abort();
  }
  ASSERT_TRUE(waitUntil([&] { return !held[0].connected(); }));
  // The replier outlives its connection; both calls must do nothing instead of touching the closed
  // socket.
  held[0].send(HttpResponse{});
  held[0].drop();
  EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
}

TEST_F(HttpServerTest, DropAbortsOnlyItsConnectionAndASecondSendIsIgnored) {
  hold = true;
  QTcpSocket a, b;
  for (QTcpSocket* s : {&a, &b}) {
    s->connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(waitUntil([&] { return s->state() == QAbstractSocket::ConnectedState; }));
  }
  a.write("POST /a HTTP/1.1\r\n\r\n");
  b.write("POST /b HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
  // The two requests may arrive in either order, so the replier for /a is found by the path noted
  // at the same index.
  const HttpReplier& forA = held[0].connected() && seen[0].path == "/a" ? held[0] : held[1];
  // Compares addresses: forA refers to an element of held, so forB is the other one. The list must
  // not change while these references are in use.
  const HttpReplier& forB = &forA == &held[0] ? held[1] : held[0];
  forA.drop();
  HttpResponse r;
  r.body = "{}";
  forB.send(r);
  // The second send must be ignored; the count of status lines below would otherwise be 2.
  forB.send(r);
  QByteArray inB;
  ASSERT_TRUE(waitUntil([&] {
    inB += b.readAll();
    return inB.endsWith("{}");
  }));
  EXPECT_EQ(inB.count("HTTP/1.1"), 1);
  EXPECT_TRUE(waitUntil([&] { return a.state() == QAbstractSocket::UnconnectedState; }));
  // Dropping one connection leaves the other open and kept alive after its reply.
  EXPECT_EQ(b.state(), QAbstractSocket::ConnectedState);
}

TEST_F(HttpServerTest, CutSendsAPartialReplyAndCloses) {
  hold = true;
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, server->port());
  ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
  socket.write("POST /a HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
  // Unlike drop(), this sends a status line and headers before closing, so a client sees a good
  // start and then a body that ends early.
  held[0].cut();
  QByteArray in;
  ASSERT_TRUE(waitUntil([&] {
    in += socket.readAll();
    // The loop ends on the close; the read after it picks up bytes that arrived together with it.
    return socket.state() == QAbstractSocket::UnconnectedState;
  }));
  in += socket.readAll();
  EXPECT_TRUE(in.startsWith("HTTP/1.1 200"));
  const qsizetype head = in.indexOf("\r\n\r\n");
  ASSERT_GT(head, 0);
  // The body starts 4 bytes after head, past the blank line, so this counts the body bytes that
  // did arrive.
  EXPECT_LT(in.size() - head - 4, 4096);
}

TEST_F(HttpServerTest, ConnectionLimitRefusesExtraSockets) {
  HttpServer::Limits limits;
  limits.maxConnections = 1;
  // Set after listening has begun, so new limits must apply to connections made later.
  server->setLimits(limits);
  QTcpSocket first, second;
  first.connectToHost(QHostAddress::LocalHost, server->port());
  // Waits until the first socket is counted, so the second one is sure to be over the limit of 1.
  ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 1; }));
  second.connectToHost(QHostAddress::LocalHost, server->port());
  EXPECT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
  // The refused socket does not push out the first one and is not counted.
  EXPECT_EQ(server->connectionCount(), 1);
}

}  // namespace
}  // namespace vosk::sim::test
