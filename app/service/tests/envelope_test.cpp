// Sealing and opening envelopes, and every way a reply can fail to open.
#include "app/foundation/crypto.h"
#include "app/service/transport/api_exception.h"
#include "app/service/session/envelope.h"

#include <gtest/gtest.h>

using namespace vosk;

namespace {

// Seals replies and opens them again under one session with a random 32-byte key. The helpers
// share their default path and query, so a test that changes one of them on one side breaks the
// match.
struct EnvelopeFixture : ::testing::Test {
  CryptoService crypto;
  Session session{"sid-1", crypto::randomBytes(32), 2'000'000'000};

  Json sealReply(const QByteArray& plaintext, const QString& path = "/api/v1/app/user/info", const QString& query = "",
                 qint64 ts = 1767225600) {
    return Envelope::seal(crypto, session, query, path, plaintext, ts, Envelope::kReplyDirection);
  }
  Json open(const Json& envelope, const QString& path = "/api/v1/app/user/info", const QString& query = "") {
    // The lookup knows this one session and returns null for any other id, which open reports as a
    // mismatch. The pointer refers to the fixture's own member.
    return Envelope::open(crypto, envelope, query, path, true,
                          [this](const QString& sid) { return sid == session.sessionId ? &session : nullptr; });
  }
  // Gives the exception's message, or "opened" when nothing was thrown. Failures to open must not
  // count as network errors, and an exception of another type escapes and fails the test.
  QString failureOf(const Json& envelope, const QString& path = "/api/v1/app/user/info") {
    try {
      open(envelope, path);
    } catch (const ApiException& e) {
      EXPECT_FALSE(e.isNetwork());
      return e.message();
    }
    return "opened";
  }
};

std::string b64(const QByteArray& bytes) { return crypto::base64Encode(bytes).toStdString(); }

}  // namespace

TEST_F(EnvelopeFixture, SealedReplyOpensWithItsPathAndQuery) {
  const Json env = sealReply(R"({"data":{"x":1}})", "/api/v1/app/order/save", "a=1");
  EXPECT_EQ(env["sid"], "sid-1");
  EXPECT_EQ(crypto::base64Decode(QByteArray::fromStdString(env["n"].get<std::string>()))->size(), 12);
  EXPECT_EQ(crypto::base64Decode(QByteArray::fromStdString(env["t"].get<std::string>()))->size(), 16);
  EXPECT_EQ(env["ts"], 1767225600);
  EXPECT_EQ(open(env, "/api/v1/app/order/save", "a=1")["data"]["x"], 1);
  // The AAD binds the path, the query and the direction.
  EXPECT_EQ(failureOf(env, "/api/v1/app/order/list"), "decrypt failed: authentication tag mismatch");
  // Sealed without the reply direction but with the path and query that failureOf uses, so the
  // direction is what makes the tag fail.
  const Json request = Envelope::seal(crypto, session, "", "/api/v1/app/user/info", "{}", 5);
  EXPECT_EQ(failureOf(request), "decrypt failed: authentication tag mismatch");
}

TEST_F(EnvelopeFixture, BadRepliesEndInTheirMessages) {
  const Json good = sealReply(R"({"data":1})");
  // Each helper changes a copy of the good envelope, so a case carries a single fault and its
  // message can be tied to it.
  auto with = [&](const char* key, Json value) {
    Json e = good;
    e[key] = std::move(value);
    return e;
  };
  auto without = [&](const char* key) {
    Json e = good;
    e.erase(key);
    return e;
  };
  // One case below cuts this text to half, rounded down to a multiple of four: 20 characters give
  // 10, then 8. The rest is still valid base64, so the failure comes from the tag and not from
  // decoding.
  const std::string ct = good["c"].get<std::string>();
  const std::vector<std::pair<Json, QString>> cases = {
      {with("ts", "1767225600"), "malformed response envelope"},
      {with("ts", 1.5), "malformed response envelope"},
      {with("n", 12), "malformed response envelope"},
      {without("t"), "malformed response envelope"},
      {without("sid"), "malformed response envelope"},
      {Json::array(), "malformed response envelope"},
      {Json("text"), "malformed response envelope"},
      {with("sid", "someone-else"), "session_id mismatch"},
      {with("ts", 1767225601), "decrypt failed: authentication tag mismatch"},
      {with("c", ct.substr(0, ct.size() / 2 / 4 * 4)), "decrypt failed: authentication tag mismatch"},
      {with("c", "not base64!"), "decrypt failed: invalid base64 in envelope"},
      {with("n", b64("short")), "decrypt failed: nonce must be 12 bytes, got 5"},
      {with("t", b64(QByteArray(15, 'x'))), "decrypt failed: tag must be 16 bytes, got 15"},
      {with("t", b64(QByteArray(16, 'x'))), "decrypt failed: authentication tag mismatch"},
  };
  // The messages show the stages of the check: field types, then the session id, then base64 and
  // lengths, then the tag. A timestamp off by one second fails at the tag, so it is authenticated
  // too.
  for (const auto& [envelope, message] : cases) EXPECT_EQ(failureOf(envelope), message) << envelope.dump();
}

TEST_F(EnvelopeFixture, PlaintextMustBeUtf8JsonObject) {
  // These replies are sealed correctly, so decryption succeeds and the plaintext itself is
  // refused.
  EXPECT_EQ(failureOf(sealReply("[1,2]")), "decrypted response is not a JSON object");
  EXPECT_EQ(failureOf(sealReply("\"x\"")), "decrypted response is not a JSON object");
  // The bytes ff and fe never occur in valid UTF-8.
  EXPECT_EQ(failureOf(sealReply("{\"a\":\"\xff\xfe\"}")), "decrypt failed: plaintext is not valid UTF-8");
  EXPECT_TRUE(failureOf(sealReply("{\"a\":")).startsWith("decrypt failed: invalid JSON"));
  // The brackets balance, so the nesting depth is the reason for the refusal.
  EXPECT_EQ(failureOf(sealReply(QByteArray(100000, '[') + QByteArray(100000, ']'))),
            "decrypt failed: invalid JSON: JSON nested too deeply");
}

TEST_F(EnvelopeFixture, NoSessionAtAll) {
  try {
    // The lookup is empty, so the missing session has to be reported before any lookup is tried.
    Envelope::open(crypto, sealReply("{}"), "", "/p", false, {});
    FAIL();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.message(), "no active session for decrypt");
  }
}
