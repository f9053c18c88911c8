// Reading and checking the handshake reply.
#include "app/foundation/crypto.h"
#include "app/service/transport/api_exception.h"
#include "app/service/session/handshake_client.h"

#include <gtest/gtest.h>

using namespace vosk;

namespace {

// Builds a correctly signed handshake reply that tests then damage one field at a time. Replies
// are signed with the key listed as k2cur; k1old is a real key of another pair, whose private half
// is not kept.
struct HandshakeParse : ::testing::Test {
  crypto::KeyPair signing = crypto::ed25519GenerateKeyPair();
  HandshakeKeys keys;
  QString serverPub = QString::fromLatin1(crypto::base64Encode(crypto::x25519GenerateKeyPair().publicKey));

  void SetUp() override {
    keys.keys = {{"k1old", QString::fromLatin1(crypto::base64Encode(crypto::ed25519GenerateKeyPair().publicKey))},
                 {"k2cur", QString::fromLatin1(crypto::base64Encode(signing.publicKey))}};
    keys.label = "vosk/app/session/key/1";
  }

  // The signature covers the base64 text of the server key, a dot and the session id, so changing
  // the session id afterwards breaks it.
  Json signedReply(const QString& sid = "sess-1") {
    Json r = Json::object();
    r["session_id"] = sid.toStdString();
    r["server_pub_b64"] = serverPub.toStdString();
    r["kid"] = "sk-9";
    r["expires_at"] = 1767229200;
    r["sig"] = crypto::base64Encode(crypto::ed25519Sign(signing.privateKey, (serverPub + "." + sid).toUtf8())).toStdString();
    r["sig_kid"] = "k2cur";
    return r;
  }

  // Gives the refusal's message, or "accepted" when the reply parses. A refusal must not count as
  // a network error.
  QString failure(const Json& body, const QString& base = "https://api.example", bool hasBody = true) {
    try {
      HandshakeClient::parseReply(body, hasBody, base, keys);
    } catch (const ApiException& e) {
      EXPECT_FALSE(e.isNetwork());
      return e.message();
    }
    return "accepted";
  }
};

}  // namespace

TEST_F(HandshakeParse, SignedReplyIsAcceptedOnEveryBase) {
  // The base is plain HTTP, where a signature is required, so acceptance here rests on the
  // signature.
  const HandshakeReply r = HandshakeClient::parseReply(signedReply(), true, "http://127.0.0.1:1", keys);
  EXPECT_EQ(r.sessionId, "sess-1");
  EXPECT_EQ(r.kid, "sk-9");
  EXPECT_EQ(r.expiresAt, 1767229200);
  EXPECT_EQ(r.serverPublicKeyBase64, serverPub);
  EXPECT_EQ(failure(signedReply(), "https://api.example"), "accepted");
  EXPECT_EQ(keys.kids(), QStringList({"k1old", "k2cur"}));
}

TEST_F(HandshakeParse, MalformedReplies) {
  auto with = [&](const char* key, Json value) {
    Json r = signedReply();
    r[key] = std::move(value);
    return r;
  };
  auto without = [&](const char* key) {
    Json r = signedReply();
    r.erase(key);
    return r;
  };
  // The hasBody flag, not the null JSON value, selects this message; the last case passes the same
  // null with a body and gets the malformed one.
  EXPECT_EQ(failure(Json(), "https://x", false), "empty handshake response");
  // The expiry has to be a JSON integer: digits in a string and a fraction are both refused.
  EXPECT_EQ(failure(with("expires_at", "1767229200")), "malformed handshake response");
  EXPECT_EQ(failure(with("expires_at", 1.5)), "malformed handshake response");
  EXPECT_EQ(failure(with("session_id", 12)), "malformed handshake response");
  EXPECT_EQ(failure(without("kid")), "malformed handshake response");
  EXPECT_EQ(failure(without("server_pub_b64")), "malformed handshake response");
  EXPECT_EQ(failure(Json::array({1})), "malformed handshake response");
  EXPECT_EQ(failure(Json("<html>")), "malformed handshake response");
  EXPECT_EQ(failure(Json()), "malformed handshake response");  // bytes that were not JSON
}

TEST_F(HandshakeParse, SignatureProblems) {
  auto with = [&](const char* key, Json value) {
    Json r = signedReply();
    r[key] = std::move(value);
    return r;
  };
  auto without = [&](const char* key) {
    Json r = signedReply();
    r.erase(key);
    return r;
  };
  // An unknown key id is reported as such on both schemes, although the signature itself is
  // intact.
  EXPECT_EQ(failure(with("sig_kid", "nope")), "unknown handshake sig_kid: nope");
  EXPECT_EQ(failure(with("sig_kid", "nope"), "http://127.0.0.1:1"), "unknown handshake sig_kid: nope");
  EXPECT_EQ(failure(with("sig", "!!!")), "handshake signature invalid");
  // An Ed25519 signature is 64 bytes, so this one decodes but is one byte short.
  EXPECT_EQ(failure(with("sig", crypto::base64Encode(QByteArray(63, 'x')).toStdString())), "handshake signature invalid");
  // This id is in the table, but its key did not make the signature: verification uses the named
  // key and does not try the others.
  EXPECT_EQ(failure(with("sig_kid", "k1old")), "handshake signature invalid");
  EXPECT_EQ(failure(with("session_id", "sess-2")), "handshake signature invalid");
  // The signed message is the key's text, not its decoded bytes.
  const QByteArray overBytes = crypto::ed25519Sign(
      signing.privateKey, *crypto::base64Decode(serverPub.toLatin1()) + QByteArray(".sess-1"));
  // The signature is genuine, but it was made over the 32 decoded key bytes, so it does not match
  // the text form.
  EXPECT_EQ(failure(with("sig", crypto::base64Encode(overBytes).toStdString())), "handshake signature invalid");

  // A reply without a signature (or with only half of one) is refused over plain HTTP and
  // accepted over HTTPS, where the certificate vouches for the server.
  Json unsigned_ = without("sig");
  // The copy already lacks sig, so with the key id gone too it carries no trace of a signature.
  unsigned_.erase("sig_kid");
  EXPECT_EQ(failure(unsigned_, "http://127.0.0.1:1"), "handshake not signed (plaintext requires signature)");
  // The scheme is recognised in capitals too, so the spelling of the base cannot lift the
  // signature requirement.
  EXPECT_EQ(failure(unsigned_, "HTTP://127.0.0.1:1"), "handshake not signed (plaintext requires signature)");
  // A sig of the wrong type counts as absent, not as malformed.
  EXPECT_EQ(failure(with("sig", 5), "http://127.0.0.1:1"), "handshake not signed (plaintext requires signature)");
  EXPECT_EQ(failure(without("sig_kid"), "http://127.0.0.1:1"), "handshake not signed (plaintext requires signature)");
  EXPECT_EQ(failure(unsigned_, "https://api.example"), "accepted");
  EXPECT_EQ(failure(without("sig_kid"), "https://api.example"), "accepted");
  // The same holds for the key id: a number is treated as no id, so the reply counts as unsigned
  // and HTTPS accepts it.
  EXPECT_EQ(failure(with("sig_kid", 7), "https://api.example"), "accepted");
  const HandshakeReply r = HandshakeClient::parseReply(unsigned_, true, "https://api.example", keys);
  EXPECT_EQ(r.sessionId, "sess-1");
  EXPECT_EQ(r.expiresAt, 1767229200);
  // A named key that is not trusted, or a bad signature, is refused over HTTPS all the same.
  EXPECT_EQ(failure(with("sig_kid", "nope"), "https://api.example"), "unknown handshake sig_kid: nope");
  // Once both fields are text the signature is checked, and HTTPS does not make up for a failed
  // one.
  EXPECT_EQ(failure(with("sig", "!!!"), "https://api.example"), "handshake signature invalid");

  // A table key that is not a valid key verifies nothing.
  keys.keys[1].publicKeyBase64 = "AAAA";
  // Index 1 is k2cur, the signing key's entry. "AAAA" decodes to 3 bytes where an Ed25519 public
  // key has 32, and the result is an ordinary refusal even for a correctly signed reply.
  EXPECT_EQ(failure(signedReply()), "handshake signature invalid");
}
