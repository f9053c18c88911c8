// The error mapping: codes to message keys, display texts, and the error stage.
#include "app/service/transport/api_errors.h"
#include "app/service/discovery/endpoint_health.h"
#include "app/service/transport/error_interceptor.h"
#include "app/foundation/text_lookup.h"
#include "app/service/transport/transport_error.h"

#include <gtest/gtest.h>

using namespace vosk;

namespace {

// Replaces the translations with T(key), so that a test can tell a looked-up text from words of
// the server or of the transport. The lookup is process-wide, which is why TearDown removes it
// after each test.
struct Translated : ::testing::Test {
  void SetUp() override {
    TextLookup::install([](const QString& key, const TextLookup::Params&) { return "T(" + key + ")"; });
  }
  void TearDown() override { TextLookup::install({}); }

  static HttpRequest request(const QString& path = "/api/v1/app/user/info") {
    HttpRequest r;
    r.baseUrl = "http://127.0.0.1:9";
    r.path = path;
    return r;
  }
  // Builds an error with a reply whose parsed body and raw bytes hold the same JSON. Its own
  // message, such as "status 422", shows up in a result only when the reply offers no better text.
  static TransportError withReply(int status, const Json& body, TransportErrorKind kind = TransportErrorKind::badStatus) {
    HttpResponse response;
    response.request = request();
    response.status = status;
    response.body = body;
    response.raw = QByteArray::fromStdString(body.dump());
    return TransportError(request(), kind, QStringLiteral("status %1").arg(status), nullptr, response);
  }
  // The result is reached through the error, so callers keep the error in a local or finish with
  // the result in the same expression. A missing ApiException throws, which fails the test instead
  // of dereferencing null.
  static const ApiException& apiOf(const TransportError& e) {
    const ApiException* api = e.apiCause();
    if (!api) throw std::logic_error("no ApiException");
    return *api;
  }
};

}  // namespace

TEST_F(Translated, EveryCodeOfTheTableMapsToItsKey) {
  const std::vector<std::pair<QString, QString>> table = {
      {"APP_AUTH_MISSING_TOKEN", "error.session_expired"},  {"APP_AUTH_INVALID_TOKEN", "error.session_expired"},
      {"APP_AUTH_DEVICE_MISMATCH", "error.session_expired"}, {"APP_AUTH_SCOPE_FORBIDDEN", "error.session_expired"},
      {"APP_AUTH_USER_BANNED", "error.account_suspended"},  {"APP_DEV_STATUS_KICKED", "error.device_kicked"},
      {"APP_DEV_STATUS_BANNED", "error.device_banned"},     {"APP_DEV_RATE_LIMITED", "error.rate_limited"},
      {"APP_DEV_MISSING_HEADER", "error.transport"},        {"APP_DEV_MALFORMED", "error.transport"},
      {"APP_DEV_TIMESTAMP_SKEW", "error.transport"},        {"APP_DEV_NONCE_REPLAY", "error.transport"},
      {"APP_DEV_UNKNOWN", "error.transport"},               {"APP_DEV_SIG_INVALID", "error.transport"},
      {"APP_ENC_EMPTY_BODY", "error.transport"},            {"APP_ENC_MALFORMED", "error.transport"},
      {"APP_ENC_TIMESTAMP_SKEW", "error.transport"},        {"APP_ENC_UNKNOWN_SID", "error.transport"},
      {"APP_ENC_NONCE_REPLAY", "error.transport"},          {"APP_ENC_DECRYPT_FAIL", "error.transport"},
      {"APP_ENC_ENCRYPT_FAIL", "error.transport"},
  };
  for (const auto& [code, key] : table) {
    EXPECT_EQ(ApiErrors::messageKeyFor(code), key) << code.toStdString();
    // The reply also has a message of its own, to show that the translated key wins over the
    // server's words for the codes in the table.
    Json body = {{"message", "server words"}, {"error_code", code.toStdString()}};
    const TransportError mapped = ErrorInterceptor::map(withReply(400, body));
    EXPECT_EQ(apiOf(mapped).message(), "T(" + key + ")");
    EXPECT_EQ(apiOf(mapped).errorCode(), code);
    // The outer transport error must carry the same text as the ApiException inside it.
    EXPECT_EQ(*mapped.message(), "T(" + key + ")");
  }
  // These codes have no key; the next test shows that the server's message is then kept for
  // APP_MIGRATE_REQUIRED.
  for (const QString code : {"APP_MIGRATE_REQUIRED", "APP_SUB_NO_SEAL_KEY", "RATE_LIMITED", "APP_LOCAL_TOKEN_UNAVAILABLE"})
    EXPECT_FALSE(ApiErrors::messageKeyFor(code)) << code.toStdString();
  EXPECT_TRUE(ApiErrors::isAuthCode("APP_DEV_STATUS_BANNED"));
  // A shared prefix is not enough: this device code is no authentication code, although the banned
  // one is.
  EXPECT_FALSE(ApiErrors::isAuthCode("APP_DEV_UNKNOWN"));
}

TEST_F(Translated, ErrorStageKeepsTheServiceFields) {
  const Json body = Json::parse(R"({"message":"Migrate first","error_code":"APP_MIGRATE_REQUIRED",
      "errors":{"email":["taken","bad"],"name":"short"},"data":{"limit":3}})");
  const TransportError mapped = ErrorInterceptor::map(withReply(401, body));
  const ApiException& e = apiOf(mapped);
  EXPECT_EQ(e.message(), "Migrate first");
  EXPECT_EQ(e.errorCode(), "APP_MIGRATE_REQUIRED");
  EXPECT_EQ(e.statusCode(), 401);
  EXPECT_EQ((*e.data())["limit"], 3);
  // The first text of the first field, email, is taken: "taken", not "bad" or "short".
  EXPECT_EQ(ApiErrors::firstError(e), "taken");
  // The field error is preferred to the general message "Migrate first", which e.message() still
  // returns.
  EXPECT_EQ(ApiErrors::serverMessage(e), "taken");
  EXPECT_FALSE(e.isNetwork());

  // Here the field holds a plain text instead of a list, and the reply has no message, so the
  // exception falls back to the transport's text.
  const TransportError mappedSingle = ErrorInterceptor::map(withReply(422, Json::parse(R"({"errors":{"name":"short"}})")));
  const ApiException& single = apiOf(mappedSingle);
  EXPECT_EQ(ApiErrors::firstError(single), "short");
  EXPECT_EQ(single.message(), "status 422");
  // A gateway status is a network failure.
  EXPECT_TRUE(apiOf(ErrorInterceptor::map(withReply(503, Json::object()))).isNetwork());
}

TEST_F(Translated, ErrorStageWithoutAJsonReplyUsesTheKind) {
  // Maps an error that has no reply, so the text can depend only on the kind and the optional
  // message. The message is copied out before the temporary error goes.
  const auto kindText = [&](TransportErrorKind kind, std::optional<QString> message) {
    return apiOf(ErrorInterceptor::map(TransportError(request(), kind, message))).message();
  };
  EXPECT_EQ(kindText(TransportErrorKind::connectTimeout, "x"), "T(error.timeout)");
  EXPECT_EQ(kindText(TransportErrorKind::receiveTimeout, "x"), "T(error.timeout)");
  EXPECT_EQ(kindText(TransportErrorKind::cancelled, "x"), "T(error.cancelled)");
  EXPECT_EQ(kindText(TransportErrorKind::connection, "x"), "T(error.connection)");
  // A certificate error keeps its own text, while the kinds above drop the "x" they were given.
  EXPECT_EQ(kindText(TransportErrorKind::certificate, "cert refused"), "cert refused");
  EXPECT_EQ(kindText(TransportErrorKind::other, std::nullopt), "T(error.network)");

  // A connect time-out maps to "timeout" in the stage but displays as "connection".
  const TransportError mapped = ErrorInterceptor::map(TransportError(request(), TransportErrorKind::connectTimeout, "x"));
  EXPECT_EQ(apiOf(mapped).message(), "T(error.timeout)");
  EXPECT_EQ(ApiErrors::messageOf(std::make_exception_ptr(mapped)), "T(error.connection)");
  EXPECT_TRUE(apiOf(mapped).isNetwork());

  // An error that already carries an ApiException passes unchanged.
  const TransportError again = ErrorInterceptor::map(mapped);
  ASSERT_NE(again.apiCause(), nullptr);
  EXPECT_EQ(again.apiCause()->message(), "T(error.timeout)");
}

TEST_F(Translated, DetailsCarryTheCauseClippedTo160Characters) {
  // The text is 500 characters long, well past the limit, so the details must have been cut.
  const auto cause = std::make_exception_ptr(std::runtime_error(std::string(500, 'x')));
  const TransportError mapped = ErrorInterceptor::map(TransportError(request(), TransportErrorKind::other, "boom", cause));
  const ApiException& e = apiOf(mapped);
  ASSERT_TRUE(e.details());
  // The ": " in front makes this exact: with 161 or more characters kept, an x would stand where
  // the space is expected, and with fewer the ending would not match.
  EXPECT_TRUE(e.details()->endsWith(": " + QString(160, 'x')));
  EXPECT_TRUE(e.isNetwork());  // `other` without a reply, cause not an ApiException
}

TEST_F(Translated, DisplayTexts) {
  // Messages about decryption or the handshake are internal and give way to a general text. The
  // upper-case HANDSHAKE in the next check shows that the case of the letters does not matter.
  EXPECT_EQ(ApiErrors::messageOf(std::make_exception_ptr(ApiException("Decrypt failed: tag"))), "T(error.internal)");
  EXPECT_EQ(ApiErrors::messageOf(std::make_exception_ptr(ApiException("HANDSHAKE signature invalid"))),
            "T(error.internal)");
  // The word "malformed" alone does not hide a message, so texts about the device reach the user
  // as they are.
  EXPECT_EQ(ApiErrors::messageOf(std::make_exception_ptr(ApiException("malformed device payload"))),
            "malformed device payload");
  EXPECT_EQ(ApiErrors::messageOf(std::make_exception_ptr(ApiException("device request failed"))), "device request failed");
  ApiException::Fields f;
  f.message = "x";
  f.errorCode = "APP_SUB_UNKNOWN_SEAL_KEY";
  // The code decides here, and the message "x" is not shown.
  EXPECT_EQ(ApiErrors::serverMessage(ApiException(f)), "T(error.update_required)");
  // An exception of a foreign type never shows its own text; "?" is replaced by the generic one.
  EXPECT_EQ(ApiErrors::messageOf(std::make_exception_ptr(std::runtime_error("?"))), "T(error.generic)");
  // These two errors have not been through the error stage, so messageOf works from the kind
  // itself. An `other` without a cause reads as generic here, whereas the stage gives it the
  // network text.
  EXPECT_EQ(ApiErrors::messageOf(std::make_exception_ptr(TransportError(request(), TransportErrorKind::sendTimeout))),
            "T(error.timeout)");
  EXPECT_EQ(ApiErrors::messageOf(std::make_exception_ptr(TransportError(request(), TransportErrorKind::other))),
            "T(error.generic)");
}

TEST(ApiExceptionText, PrintsStatusMessageAndDetails) {
  // A missing status is printed as null, and without details the brackets are left out.
  EXPECT_EQ(ApiException("boom").toString(), "ApiException(null): boom");
  ApiException::Fields f;
  f.message = "gone";
  f.statusCode = 503;
  f.details = "TransportError: x";
  EXPECT_EQ(ApiException(f).toString(), "ApiException(503): gone [TransportError: x]");
  // what() must return the same full text as toString(), not just the message.
  EXPECT_STREQ(ApiException(f).what(), "ApiException(503): gone [TransportError: x]");
}

TEST(EndpointHealthRule, NetworkFailures) {
  HttpRequest r;
  r.path = "/api/v1/app/x";
  // Makes a reply that differs only in its status, so that the checks below turn on that number.
  auto reply = [&](int status) {
    HttpResponse resp;
    resp.request = r;
    resp.status = status;
    return resp;
  };
  EXPECT_TRUE(EndpointHealth::isNetworkFailure(TransportError(r, TransportErrorKind::sendTimeout)));
  // A 504 counts as a network failure, while the 500 on the next line, also a server error, does
  // not.
  EXPECT_TRUE(EndpointHealth::isNetworkFailure(TransportError(r, TransportErrorKind::badStatus, {}, nullptr, reply(504))));
  EXPECT_FALSE(EndpointHealth::isNetworkFailure(TransportError(r, TransportErrorKind::badStatus, {}, nullptr, reply(500))));
  EXPECT_FALSE(EndpointHealth::isNetworkFailure(TransportError(r, TransportErrorKind::certificate)));
  EXPECT_FALSE(EndpointHealth::isNetworkFailure(TransportError(r, TransportErrorKind::cancelled)));
  // With a reply present, even the kind `other` is not a network failure.
  EXPECT_FALSE(EndpointHealth::isNetworkFailure(TransportError(r, TransportErrorKind::other, {}, nullptr, reply(200))));
  // For `other` without a reply the cause decides: an ApiException built with false says no, while
  // a plain runtime_error, as below, counts as a network failure.
  const auto notNetwork = std::make_exception_ptr(ApiException("x", false));
  EXPECT_FALSE(EndpointHealth::isNetworkFailure(TransportError(r, TransportErrorKind::other, {}, notNetwork)));
  const auto socket = std::make_exception_ptr(std::runtime_error("socket"));
  EXPECT_TRUE(EndpointHealth::isNetworkFailure(TransportError(r, TransportErrorKind::other, {}, socket)));
}
