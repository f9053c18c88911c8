// The HTTP layer: replies, statuses and each kind of transport failure.
#include "app/service/http_client.h"
#include "app/service/transfer_watch.h"
#include "local_http_server.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

#include <gtest/gtest.h>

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
  TransportError failure(HttpRequest r) {
    try {
      runTask(client.send(std::move(r)));
    } catch (const TransportError& e) {
      return e;
    }
    throw std::logic_error("did not fail");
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
