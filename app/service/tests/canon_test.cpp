// The canonical forms that the envelope and the device signature are computed over.
#include "app/foundation/crypto.h"
#include "app/service/transport/api_exception.h"
#include "app/service/session/crypto_service.h"
#include "app/service/device/device_signer.h"
#include "app/service/session/envelope.h"
#include "app/service/transport/json_text.h"
#include "app/service/device/request_canon.h"
#include "test_support/fake_clock.h"

#include <QMessageAuthenticationCode>
#include <gtest/gtest.h>

using namespace vosk;

TEST(RequestCanon, QuerySortsPiecesByCodeUnitsAndDropsEmptyOnes) {
  // The query is split at &, the empty piece between the two & is dropped, and b=2, a=1, c are
  // sorted and joined again. A piece without = is kept as it is.
  EXPECT_EQ(RequestCanon::query("b=2&a=1&&c"), "a=1&b=2&c");
  EXPECT_EQ(RequestCanon::query(""), "");
  EXPECT_EQ(RequestCanon::query("&&"), "");
  // Pieces stay encoded; upper-case letters sort before lower-case ones.
  EXPECT_EQ(RequestCanon::query("q=a%20b&Z=1&a=%C3%A9"), "Z=1&a=%C3%A9&q=a%20b");
}

TEST(RequestCanon, BodyForms) {
  // A missing body and a JSON null both become an empty object, so they are signed as the two
  // bytes {} and not as an empty string.
  EXPECT_EQ(RequestCanon::body(std::monostate{}), Json::object());
  EXPECT_EQ(RequestCanon::body(Json()), Json::object());
  const Json object = Json::parse(R"({"z":1,"a":[true,null]})");
  // Keys keep the order they came in, z before a. Unlike the query, the body isn't sorted.
  EXPECT_EQ(RequestCanon::bodyBytes(RequestCanon::body(object)), QByteArray(R"({"z":1,"a":[true,null]})"));
  // Integer keys become strings and also keep their order, 2 before 1.
  const Json fromInts = RequestCanon::body(IntKeyedMap{{2, "two"}, {1, 1}});
  EXPECT_EQ(RequestCanon::bodyBytes(fromInts), QByteArray(R"({"2":"two","1":1})"));
  EXPECT_EQ(RequestCanon::bodyBytes(RequestCanon::body(std::monostate{})), QByteArray("{}"));
}

TEST(RequestCanon, BodiesThatAreNotMapsAreRefused) {
  // The type decides, not the content: the string and the raw bytes hold text that would parse as
  // an object, yet both are refused along with the array and the number.
  for (const HttpBody& body : {HttpBody(Json("{\"a\":1}")), HttpBody(Json::array({1, 2})), HttpBody(Json(3)),
                               HttpBody(QByteArray("{}"))}) {
    try {
      RequestCanon::body(body);
      FAIL() << "accepted a body that is not a map";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.message(), "invalid request body");
      EXPECT_FALSE(e.isNetwork());
    }
  }
}

TEST(DeviceSigner, SigningStringOfAnEmptyBodyHashesTheTwoBytesOfAnEmptyObject) {
  CryptoService crypto;
  const QString hash = DeviceSigner::bodyHash(crypto, QByteArray("{}"));
  EXPECT_EQ(hash, "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
  // Seven fields joined by line feeds: method, path, query, body hash, timestamp, nonce and secret
  // version. An empty query keeps its line, hence the two line feeds after the path.
  const QString s = DeviceSigner::signingString("/api/v1/app/user/info", "", hash, "1767225600", "00ff", "0");
  EXPECT_EQ(s, "POST\n/api/v1/app/user/info\n\n44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a\n"
               "1767225600\n00ff\n0");
}

TEST(DeviceSigner, HeadersSignTheSevenLinesWithTheSecret) {
  test::FakeClock clock;
  // Makes the fake clock the current one, so the timestamp in the headers can be compared exactly.
  // It is in whole seconds, while the clock counts milliseconds.
  test::FakeClock::Scope scope(clock);
  CryptoService crypto;
  const QByteArray body = R"({"b":1})";
  const HttpHeaders h = DeviceSigner::headers("a=1&b=2", crypto, "dev-1", "s3cret", "/api/v1/app/user/info", body, 0);
  EXPECT_EQ(*h.value("X-Device-Id"), "dev-1");
  EXPECT_EQ(*h.value("X-Device-SecretVer"), "0");
  EXPECT_EQ(*h.value("X-Device-Timestamp"), QByteArray::number(clock.nowMs() / 1000));
  const QByteArray nonce = *h.value("X-Device-Nonce");
  EXPECT_EQ(nonce.size(), 32);
  EXPECT_EQ(nonce, nonce.toLower());

  // The signature is worked out again with Qt alone, as an HMAC-SHA256 in lower-case hex. The
  // timestamp and nonce are read back from the headers because the nonce differs on each call. The
  // hash call takes the message first and the key second.
  const QByteArray expected =
      QMessageAuthenticationCode::hash(
          "POST\n/api/v1/app/user/info\na=1&b=2\n" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() +
              "\n" + *h.value("X-Device-Timestamp") + "\n" + nonce + "\n0",
          "s3cret", QCryptographicHash::Sha256)
          .toHex();
  EXPECT_EQ(*h.value("X-Device-Sig"), expected);

  // Two requests in the same second carry different nonces.
  const HttpHeaders again = DeviceSigner::headers("", crypto, "dev-1", "s3cret", "/p", body, 0);
  EXPECT_NE(*again.value("X-Device-Nonce"), nonce);
}

TEST(Envelope, AadRunsItsPartsTogether) {
  // The parts are session id, timestamp, method, path and query with no separator between them.
  // The query is the first argument but comes last in the result, as the a=1 case shows.
  EXPECT_EQ(Envelope::aad("", "POST", "/api/v1/app/user/info", "abc", 1767225600),
            QByteArray("abc1767225600POST/api/v1/app/user/info"));
  EXPECT_TRUE(Envelope::aad("a=1", "POST", "/api/v1/app/order/save", "s", 1).endsWith("/api/v1/app/order/savea=1"));
  // A reply uses RESP in the place of the method, so its bytes differ from those of the request.
  EXPECT_EQ(Envelope::aad("", "RESP", "/p", "sid", 7), QByteArray("sid7RESP/p"));
}

TEST(JsonText, Utf8CheckAndParseOfReplyBytes) {
  EXPECT_TRUE(JsonText::isValidUtf8(""));
  EXPECT_TRUE(JsonText::isValidUtf8(R"({"a":"plain ascii"})"));
  // Well-formed sequences of two and three bytes pass.
  EXPECT_TRUE(JsonText::isValidUtf8("{\"a\":\"w\xc3\xb6rld \xe4\xb8\xad\"}"));
  EXPECT_FALSE(JsonText::isValidUtf8("{\"a\":\"\xc3\"}"));        // cut-off sequence
  EXPECT_FALSE(JsonText::isValidUtf8("{\"a\":\"\xed\xa0\x80\"}"));  // a lone surrogate
  // The bad byte comes after 4096 plain ones, so the check can't judge by the start of the text.
  EXPECT_FALSE(JsonText::isValidUtf8(QByteArray(4096, 'a') + "\xff"));  // late in a long ASCII run
  EXPECT_EQ((*JsonText::parse("{\"a\":\"w\xc3\xb6rld\"}"))["a"], "w\xc3\xb6rld");
  QString error;
  // The byte c3 opens a two-byte sequence, but the ( after it is not a continuation byte. The
  // parse returns nothing and reports the encoding, not a JSON syntax error.
  EXPECT_FALSE(JsonText::parse("{\"a\":\"\xc3(\"}", &error));
  EXPECT_EQ(error, "invalid UTF-8");
}
