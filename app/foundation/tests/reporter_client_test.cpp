/*
 * Drives ReporterClient from parsing its endpoint to the bytes it posts. With no endpoint the
 * outcome is read from the daily log. The posting tests run a QTcpServer on the loopback address,
 * cut the HTTP requests apart by hand and check their JSON. Calls made before init() has run are
 * dropped, so the tests finish init() through runTask first and then install a scripted random
 * source that makes sampling repeatable.
 */
#include "app/foundation/app_log_files.h"
#include "app/foundation/reporter_client.h"
#include "bootstrap_fakes.h"
#include "test_support/task_runner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vosk {
namespace {

// Handed to init() as a function, not as a started task, by the tests that need no body of their
// own.
QCoro::Task<void> nothing() { co_return; }

// SetUp opens the daily log in a fresh temporary folder, and TearDown closes it before logs_ is
// destroyed and removes that folder.
class ReporterClientTest : public ::testing::Test {
 protected:
  void SetUp() override { AppLogFiles::openDailyLog(logs_.path()); }
  void TearDown() override { AppLogFiles::closeDailyLog(); }
  QTemporaryDir logs_;
};

// The user part becomes the key and the single path segment moves into the store path: 4211 gives
// /api/4211/store/. Scheme and port carry over unchanged.
TEST(ReporterEndpoint, Parse) {
  QUrl ingest;
  QString key;
  ASSERT_TRUE(ReporterClient::parseEndpoint("https://0123456789abcdef0123456789abcdef@ingest.example/4211", &ingest, &key));
  EXPECT_EQ(ingest.toString(), "https://ingest.example/api/4211/store/");
  EXPECT_EQ(key, "0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(ReporterClient::parseEndpoint("http://k@127.0.0.1:9000/7", &ingest, &key));
  EXPECT_EQ(ingest.toString(), "http://127.0.0.1:9000/api/7/store/");
  // Among the rejected forms are a missing key, a missing path segment, ftp as the scheme and a
  // path of two segments. The output pointers are null here, so a rejection must not write through
  // them.
  for (const char* bad : {"", "not a url", "https://ingest.example/1", "https://k@ingest.example/", "ftp://k@h/1",
                          "https://k@ingest.example/a/b"})
    EXPECT_FALSE(ReporterClient::parseEndpoint(bad, nullptr, nullptr)) << bad;
}

TEST_F(ReporterClientTest, WithoutAnEndpointKeptEventsGoToTheLog) {
  ReporterClient client;
  client.captureMessage("before init", "info");  // not enabled yet: nothing
  bool ran = false;
  ErrorReporterOptions options;
  // The hook gets the event by value and decides its fate: returning it passes it on, returning
  // nullopt drops it, which is why "drop me" is absent from the expected log.
  options.beforeSend = [](ReportEvent e) -> std::optional<ReportEvent> {
    if (e.message == "drop me") return std::nullopt;
    return e;
  };
  test::runTask(client.init(options, [&]() -> QCoro::Task<void> {
    ran = true;
    co_return;
  }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(client.isEnabled());
  EXPECT_TRUE(client.ingestUrl().isEmpty());
  client.captureMessage("bootstrap.recovered", "warning", {{"bootstrap_error", "X"}, {"bootstrap_reset", "true"}});
  client.captureMessage("drop me", "error");
  client.captureException(std::make_exception_ptr(std::runtime_error("boom")));
  // Four captures leave two lines, since one came too early and one was dropped. Both lines are
  // logged at [I], with the event's own level in the second bracket. An exception shows its type
  // without the namespace, and an event without tags prints no braces.
  EXPECT_EQ(test::logLines(),
            QStringList({"[I] report [warning] bootstrap.recovered {bootstrap_error=X, bootstrap_reset=true}",
                         "[I] report [error] runtime_error: boom"}));
}

TEST_F(ReporterClientTest, PostsKeptEventsToTheIngestAddress) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QByteArray received;
  bool complete = false;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
      // TCP may deliver a request in several pieces, so bytes pile up in received and the reply
      // waits until the headers and the whole body are there.
      received += socket->readAll();
      const int headerEnd = received.indexOf("\r\n\r\n");
      if (headerEnd < 0) return;
      const int lengthAt = received.toLower().indexOf("content-length:");
      // The search runs on a lower-case copy because header names may come in any case.
      // "content-length:" has 15 characters: with the header at 50 and the line end at 69, the
      // value is the 4 characters from 65 on, " 120", which trims to 120.
      const int length = received.mid(lengthAt + 15, received.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toInt();
      if (received.size() - headerEnd - 4 < length) return;
      complete = true;
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
    });
  });
  ReporterClient client;
  ErrorReporterOptions options;
  // listen() was given no port and picked a free one, so the endpoint can be built only after it.
  options.endpoint = QStringLiteral("http://pubkey@127.0.0.1:%1/42").arg(server.serverPort());
  options.environment = "production";
  options.attachScreenshot = true;
  bool allowed = false;
  // Reads the flag by reference, as the test flips it after init(): permission has to be asked for
  // again at every event, not remembered.
  options.screenshotAllowed = [&] { return allowed; };
  options.screenshotSource = [] { return QByteArray("PNGDATA"); };
  test::runTask(client.init(options, nothing));

  // Waits for one full request, then rearms complete for the next. Parsing with exceptions off
  // turns bad or missing input into a discarded value, which the is_object() check catches.
  auto body = [&]() {
    test::detail::spinUntil([&] { return complete; }, 10000);
    complete = false;
    return nlohmann::json::parse(received.mid(received.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
  };
  client.captureMessage("hello", "warning", {{"k", "v"}});
  auto json = body();
  EXPECT_TRUE(received.startsWith("POST /api/42/store/ HTTP/1.1")) << received.left(60).toStdString();
  EXPECT_TRUE(received.contains("X-Reporter-Key: pubkey"));
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json["message"]["formatted"], "hello");
  EXPECT_EQ(json["level"], "warning");
  EXPECT_EQ(json["environment"], "production");
  EXPECT_EQ(json["tags"]["k"], "v");
  EXPECT_FALSE(json.contains("attachments"));  // not allowed on this screen

  // Without this the handler would find the first request's headers again and body() would parse
  // the old JSON.
  received.clear();
  allowed = true;
  client.captureException(std::make_exception_ptr(std::runtime_error("boom")));
  json = body();
  EXPECT_EQ(json["exception"]["values"][0]["type"], "runtime_error");
  EXPECT_EQ(json["exception"]["values"][0]["value"], "boom");
  ASSERT_TRUE(json.contains("attachments"));
  EXPECT_EQ(json["attachments"][0]["data"], QByteArray("PNGDATA").toBase64().toStdString());
}

// A POST with fixed times, so trace timestamps can be checked to the millisecond. A status of 0
// together with a failure text stands for an exchange that got no response.
HttpBreadcrumb exchange(const QString& path, int status, const QString& failure = {}) {
  HttpBreadcrumb b;
  b.method = "POST";
  b.url = "https://api.example" + path;
  b.status = status;
  b.startedMs = 1767229200000;
  b.durationMs = 42;
  b.failure = failure;
  return b;
}

TEST_F(ReporterClientTest, HttpExchangesAreTracedAtTheSampleRateAndKeptForEvents) {
  ReporterClient client;
  client.recordHttp(exchange("/before", 200));  // not enabled yet: nothing
  ErrorReporterOptions options;
  options.tracesSampleRate = 0.2;
  test::runTask(client.init(options, nothing));
  // Each exchange takes one number from the front. Against a rate of 0.2 the draws 0.19 and 0.0
  // are sampled, while 0.5 and 0.2 itself are not, so the comparison is strict.
  std::vector<double> draws = {0.5, 0.19, 0.2, 0.0};
  client.setRandomSource([&] {
    const double d = draws.front();
    draws.erase(draws.begin());
    return d;
  });
  for (int i = 0; i < 4; ++i) client.recordHttp(exchange(QStringLiteral("/api/v1/app/n%1").arg(i), 200));
  EXPECT_EQ(client.tracesSampled(), 2);  // the draws below 0.2
  // All four exchanges are kept as breadcrumbs whether sampled or not; the one recorded before
  // init() is missing.
  ASSERT_EQ(client.breadcrumbs().size(), 4u);
  EXPECT_EQ(client.breadcrumbs().front().url, "https://api.example/api/v1/app/n0");

  // The rate's ends need no draw.
  for (const auto& [rate, sampled] : {std::pair{0.0, 0}, std::pair{1.0, 3}}) {
    ReporterClient other;
    options.tracesSampleRate = rate;
    test::runTask(other.init(options, nothing));
    other.setRandomSource([]() -> double { throw std::logic_error("no draw expected"); });
    for (int i = 0; i < 3; ++i) other.recordHttp(exchange("/x", 200));
    EXPECT_EQ(other.tracesSampled(), sampled) << rate;
  }

  // Only the most recent exchanges are kept.
  client.setRandomSource([] { return 0.9; });
  // Five more than the limit also pushes out the four older exchanges, so the front entry must now
  // be /many.
  for (int i = 0; i < ReporterClient::kMaxBreadcrumbs + 5; ++i) client.recordHttp(exchange("/many", 200));
  EXPECT_EQ(client.breadcrumbs().size(), size_t(ReporterClient::kMaxBreadcrumbs));
  EXPECT_EQ(client.breadcrumbs().front().url, "https://api.example/many");
}

TEST_F(ReporterClientTest, TracesAndEventsWithTheirExchangesGoToTheIngestAddress) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  std::vector<nlohmann::json> bodies;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = server.nextPendingConnection();
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, [&, socket, buffer] {
      *buffer += socket->readAll();
      // The reply leaves the connection open, so one buffer may hold several requests. The loop
      // cuts off one complete request at a time and leaves an incomplete rest for the next
      // readyRead.
      while (true) {
        const int headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const int lengthAt = buffer->toLower().indexOf("content-length:");
        const int length = buffer->mid(lengthAt + 15, buffer->indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toInt();
        if (buffer->size() - headerEnd - 4 < length) return;
        bodies.push_back(nlohmann::json::parse(buffer->mid(headerEnd + 4, length).toStdString(), nullptr, false));
        buffer->remove(0, headerEnd + 4 + length);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
      }
    });
  });
  ReporterClient client;
  ErrorReporterOptions options;
  options.endpoint = QStringLiteral("http://pubkey@127.0.0.1:%1/42").arg(server.serverPort());
  options.tracesSampleRate = 0.2;
  test::runTask(client.init(options, nothing));
  // Against the rate of 0.2, 0.7 skips the first exchange and 0.1 traces the second, so exactly
  // one body arrives.
  std::vector<double> draws = {0.7, 0.1};
  client.setRandomSource([&] {
    const double d = draws.front();
    draws.erase(draws.begin());
    return d;
  });
  client.recordHttp(exchange("/api/v1/app/user/info", 200));                      // not traced
  client.recordHttp(exchange("/api/v1/app/node/list", 0, "connectTimeout"));     // traced
  ASSERT_TRUE(test::detail::spinUntil([&] { return bodies.size() == 1; }, 10000));
  // This reference points into bodies, and a later push_back may move the elements, so the trace
  // is checked before the next event is captured.
  const nlohmann::json& trace = bodies[0];
  EXPECT_EQ(trace["type"], "transaction");
  EXPECT_EQ(trace["transaction"], "POST https://api.example/api/v1/app/node/list");
  EXPECT_EQ(trace["contexts"]["trace"]["op"], "http.client");
  EXPECT_EQ(trace["contexts"]["trace"]["status"], "internal_error");
  EXPECT_EQ(trace["start_timestamp"], "2026-01-01T01:00:00.000Z");
  EXPECT_EQ(trace["timestamp"], "2026-01-01T01:00:00.042Z");

  // Route changes join the exchanges in the order they happened, around the two above.
  client.recordNavigation({"push", "/shell", "/orders/detail/:tradeNo", 1767229200500});
  // Recorded last but one second earlier than the exchanges, while the push above is 500 ms later.
  // The breadcrumbs must therefore be ordered by time, not by call.
  client.recordNavigation({"replace", "", "/shell", 1767229199000});

  client.captureMessage("hello", "warning");
  ASSERT_TRUE(test::detail::spinUntil([&] { return bodies.size() == 2; }, 10000));
  const nlohmann::json& crumbs = bodies[1]["breadcrumbs"]["values"];
  ASSERT_EQ(crumbs.size(), 4u);
  EXPECT_EQ(crumbs[0]["type"], "navigation");
  EXPECT_EQ(crumbs[0]["message"], "replace");
  EXPECT_EQ(crumbs[0]["data"], nlohmann::json({{"from", ""}, {"to", "/shell"}}));
  EXPECT_EQ(crumbs[0]["timestamp"], "2026-01-01T00:59:59.000Z");
  // Both exchanges have the same start time, so these two keep the order in which they were
  // recorded.
  EXPECT_EQ(crumbs[1]["type"], "http");
  EXPECT_EQ(crumbs[1]["data"]["url"], "https://api.example/api/v1/app/user/info");
  EXPECT_EQ(crumbs[1]["data"]["status_code"], 200);
  EXPECT_EQ(crumbs[1]["data"]["duration_ms"], 42);
  EXPECT_FALSE(crumbs[1]["data"].contains("reason"));
  // A failed exchange carries its reason and no status code; the answered one above has it the
  // other way round.
  EXPECT_EQ(crumbs[2]["data"]["reason"], "connectTimeout");
  EXPECT_FALSE(crumbs[2]["data"].contains("status_code"));
  EXPECT_EQ(crumbs[2]["level"], "error");
  EXPECT_EQ(crumbs[3]["category"], "navigation");
  EXPECT_EQ(crumbs[3]["data"], nlohmann::json({{"from", "/shell"}, {"to", "/orders/detail/:tradeNo"}}));
}

}  // namespace
}  // namespace vosk
