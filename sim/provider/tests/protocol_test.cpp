// The protocol as a client sees it: handshake, sealed envelopes, device registration, refresh
// and request signatures, heartbeat, connection report and logout.
#include "app/foundation/crypto.h"
#include "sim/provider/tests/provider_fixture.h"

namespace vosk::sim::test {
namespace {

using json = nlohmann::json;

TEST_F(ProviderFixture, HandshakeReplyIsSignedOverKeyTextDotSessionId) {
  const crypto::KeyPair pair = crypto::x25519GenerateKeyPair();
  // The list begins with an id the server doesn't have. It must pass over "other1" and sign with
  // the key it shares with the client.
  const json body = {{"client_pub_b64", crypto::base64Encode(pair.publicKey).toStdString()},
                     {"sig_kids", {"other1", server.signingKeyId().toStdString()}}};
  const Reply r = post(server.baseUrl(), "/api/v1/app/handshake/init", QByteArray::fromStdString(body.dump()));
  ASSERT_EQ(r.status, 200);
  const json j = r.json();
  ASSERT_TRUE(j.is_object()) << r.body.toStdString();
  // The reply travels in plain JSON because the client can't derive the session key until it has
  // read it.
  EXPECT_FALSE(isEnvelope(r.body));
  EXPECT_EQ(j["sig_kid"], server.signingKeyId().toStdString());
  // The server runs on the fixture's fake clock, which stands still during the exchange, so the
  // expiry can be compared to the exact second.
  EXPECT_EQ(j["expires_at"].get<qint64>(), server.nowSec() + ProviderServer::kDefaultSessionLifetimeSec);
  EXPECT_TRUE(j["kid"].is_string());
  const QByteArray sid = QByteArray::fromStdString(j["session_id"].get<std::string>());
  const QByteArray pubText = QByteArray::fromStdString(j["server_pub_b64"].get<std::string>());
  const QByteArray sig = *crypto::base64Decode(QByteArray::fromStdString(j["sig"].get<std::string>()));
  // The key travels as text and has to decode to the 32 bytes of an X25519 public key.
  EXPECT_EQ(crypto::base64Decode(pubText)->size(), 32);
  EXPECT_TRUE(crypto::ed25519Verify(server.signingPublicKey(), pubText + '.' + sid, sig));
  // Over the decoded key bytes it must not verify: the message is the text as sent.
  EXPECT_FALSE(crypto::ed25519Verify(server.signingPublicKey(), *crypto::base64Decode(pubText) + '.' + sid, sig));
  EXPECT_EQ(server.sessionCount(), 1);
  EXPECT_EQ(server.signingKeyId().size(), 6);
  EXPECT_EQ(server.sessionKeyLabel().size(), 22);
  EXPECT_EQ(server.signingPublicKey().size(), 32);
}

TEST_F(ProviderFixture, MalformedHandshakeRequestsAreRefused) {
  // Valid base64, but one byte short of an X25519 key. It tests the length check apart from the
  // decoding.
  const QByteArray key31 = crypto::base64Encode(QByteArray(31, 'k'));
  const QByteArray key32 = crypto::base64Encode(crypto::x25519GenerateKeyPair().publicKey);
  // Each body fails at a different point: nothing sent, no JSON, an array, no key, bad base64, a
  // 31-byte key, key ids that are not a list, and a key that is a number.
  const std::vector<QByteArray> bodies = {
      "",
      "not json",
      "[1,2]",
      R"({"sig_kids":["a"]})",
      R"({"client_pub_b64":"%%%","sig_kids":["a"]})",
      R"({"client_pub_b64":")" + key31 + R"(","sig_kids":["a"]})",
      R"({"client_pub_b64":")" + key32 + R"(","sig_kids":"a"})",
      R"({"client_pub_b64":17,"sig_kids":[]})",
  };
  for (const QByteArray& body : bodies) {
    const Reply r = post(server.baseUrl(), "/api/v1/app/handshake/init", body);
    EXPECT_EQ(r.status, 400) << body.toStdString();
    EXPECT_EQ(r.json().value("error_code", ""), "APP_ENC_MALFORMED") << body.toStdString();
  }
  // A request must pass all its checks before a session is created, so bad input leaves nothing
  // behind.
  EXPECT_EQ(server.sessionCount(), 0);
}

TEST_F(ProviderFixture, SealedReplyRoundTripsAndIsBoundToReplyDirectionPathAndQuery) {
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);
  ASSERT_FALSE(id.deviceId.isEmpty());
  const QByteArray plain = R"({"hello":"wörld","n":[1,2]})";
  // The canonical query is sorted and has no empty parts: "b=2&a=1&&c" becomes "a=1&b=2&c". A name
  // without a value stays without an equals sign.
  const QString canon = "a=1&b=2&c";
  const qint64 now = server.nowSec();
  // The URL carries the query in its untidy form, while the seal and the signature use the
  // canonical one. The call succeeds only if the server derives that same form from the URL.
  const Reply r = post(server.baseUrl(), kEcho + "?b=2&a=1&&c", seal(s, now, kEcho, canon, plain),
                       signHeaders(id, kEcho, canon, plain, now));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  ASSERT_TRUE(isEnvelope(r.body));
  const json env = r.json();
  EXPECT_EQ(env["sid"], s.id.toStdString());
  EXPECT_EQ(env["ts"].get<qint64>(), now);
  // Keys go out in the envelope's order.
  EXPECT_TRUE(r.body.startsWith(R"({"sid":)")) << r.body.toStdString();

  const auto opened = open(s, r.body, kEcho, canon);
  ASSERT_TRUE(opened.has_value());
  // The bodies are compared as parsed JSON, so spacing doesn't matter here. The ö also shows that
  // text beyond ASCII survives both directions.
  EXPECT_EQ((*opened)["data"]["body"], json::parse(plain.toStdString()));
  EXPECT_EQ((*opened)["data"]["query"], canon.toStdString());
  EXPECT_EQ((*opened)["data"]["device"], id.deviceId.toStdString());

  // The same envelope does not open as a request, on another path or with the query as sent.
  const auto raw = [&](const char* key) { return *crypto::base64Decode(QByteArray::fromStdString(env[key].get<std::string>())); };
  // The key, nonce, ciphertext and tag are all correct. Only the additional data differs, as it
  // names the request direction "POST", and that alone must make the opening fail. A reply
  // therefore can't be sent back as a request.
  EXPECT_FALSE(crypto::aes256GcmOpenDetached(s.key, raw("n"), raw("c"), raw("t"), aad(s.id, now, "POST", kEcho, canon)));
  EXPECT_FALSE(open(s, r.body, "/api/v1/app/test/other", canon));
  EXPECT_FALSE(open(s, r.body, kEcho, "b=2&a=1&&c"));
}

TEST_F(ProviderFixture, RequestSealedWithTheQueryAsSentDoesNotOpen) {
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);
  const qint64 now = server.nowSec();
  const QByteArray plain = "{}";
  // Only the envelope is sealed over the unsorted query; the device signature uses the canonical
  // form and is correct. The failure therefore belongs to the envelope layer, which runs before
  // the device check.
  const Reply r = post(server.baseUrl(), kEcho + "?b=2&a=1", seal(s, now, kEcho, "b=2&a=1", plain),
                       signHeaders(id, kEcho, "a=1&b=2", plain, now));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json().value("error_code", ""), "APP_ENC_DECRYPT_FAIL");
  EXPECT_FALSE(isEnvelope(r.body));  // the envelope layer answers plain
}

TEST_F(ProviderFixture, RegisterCreatesADeviceWithTheBodyItWasSent) {
  const ClientSession s = newSession();
  const QByteArray plain = R"({"app_channel":"windows","platform":"windows","app_version":"1.2.3"})";
  // Registration is sealed but carries no device signature, because the device has no secret until
  // this reply arrives.
  const SealedReply r = sealedPost(server, s, "/api/v1/app/device/register", plain);
  ASSERT_EQ(r.raw.status, 200) << r.raw.body.toStdString();
  ASSERT_TRUE(r.opened);
  const json& o = *r.opened;
  ASSERT_TRUE(o["device_id"].is_string());
  ASSERT_TRUE(o["device_secret"].is_string());
  EXPECT_EQ(o["secret_ver"], 1);
  const auto d = server.device(QString::fromStdString(o["device_id"].get<std::string>()));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->registration["app_version"], "1.2.3");
  // The log keeps the opened body exactly as the client wrote it, before any parsing.
  EXPECT_EQ(server.requestsTo("/api/v1/app/device/register").first().plainBody, plain);

  // A registration needs its platform.
  const SealedReply bad = sealedPost(server, s, "/api/v1/app/device/register", "{}");
  EXPECT_EQ(bad.raw.status, 400);
  EXPECT_EQ(bad.errorCode(), "APP_DEV_MALFORMED");
  // The refused registration must not leave a half-made device, so the count stays at the one
  // created above.
  EXPECT_EQ(server.devices().size(), 1);
}

TEST_F(ProviderFixture, SignatureCoversTheBodyBytesAsReceived) {
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);
  const qint64 now = server.nowSec();
  // Sent with white space and an order no encoder would choose; signed over exactly those bytes.
  const QByteArray sent = R"({ "b" : 1, "a" : 2 })";
  Reply ok = post(server.baseUrl(), kEcho, seal(s, now, kEcho, {}, sent), signHeaders(id, kEcho, {}, sent, now));
  EXPECT_EQ(ok.status, 200) << ok.body.toStdString();

  // Signed over a re-serialisation of the same JSON: refused.
  const QByteArray reserialised = QByteArray::fromStdString(json::parse(sent.toStdString()).dump());
  ASSERT_NE(reserialised, sent);
  const SealedReply bad = [&] {
    SealedReply out;
    out.raw = post(server.baseUrl(), kEcho, seal(s, now, kEcho, {}, sent), signHeaders(id, kEcho, {}, reserialised, now));
    out.opened = open(s, out.raw.body, kEcho, {});
    return out;
  }();
  // The envelope itself is good, so it opens and the refusal comes from the device layer, sealed
  // under the session.
  EXPECT_EQ(bad.raw.status, 401);
  EXPECT_EQ(bad.errorCode(), "APP_DEV_SIG_INVALID");
}

TEST_F(ProviderFixture, EmptyBodySignatureHashesTheTwoBytesOfAnEmptyObject) {
  // The fixed hash covers the two characters of "{}", not a text of length zero. A client with
  // nothing to send must still sign those two bytes.
  EXPECT_EQ(crypto::sha256("{}").toHex(), "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);
  EXPECT_EQ(sealedPost(server, s, kEcho, "{}", &id).raw.status, 200);
}

TEST_F(ProviderFixture, ReplayedNoncesAreRefused) {
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);
  const qint64 now = server.nowSec();
  const QByteArray plain = "{}";

  // The same device nonce under a fresh envelope.
  const QByteArray nonce = crypto::randomBytes(16).toHex();
  EXPECT_EQ(post(server.baseUrl(), kEcho, seal(s, now, kEcho, {}, plain), signHeaders(id, kEcho, {}, plain, now, nonce)).status, 200);
  SealedReply again;
  // The envelope is sealed anew, so the device nonce is the only thing repeated, and the code
  // shows which layer objected.
  again.raw = post(server.baseUrl(), kEcho, seal(s, now, kEcho, {}, plain), signHeaders(id, kEcho, {}, plain, now, nonce));
  again.opened = open(s, again.raw.body, kEcho, {});
  EXPECT_EQ(again.errorCode(), "APP_DEV_NONCE_REPLAY");

  // The very same envelope twice (a fresh device signature each time).
  const QByteArray envelope = seal(s, now, kEcho, {}, plain);
  EXPECT_EQ(post(server.baseUrl(), kEcho, envelope, signHeaders(id, kEcho, {}, plain, now)).status, 200);
  const Reply replay = post(server.baseUrl(), kEcho, envelope, signHeaders(id, kEcho, {}, plain, now));
  // The envelope layer answers in plain JSON, so this reply is read directly, while the device
  // replay above had to be opened first.
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(replay.json().value("error_code", ""), "APP_ENC_NONCE_REPLAY");
}

TEST_F(ProviderFixture, SkewedTimestampsAreRefused) {
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);
  const qint64 now = server.nowSec();
  const qint64 skew = ProviderServer::kDefaultMaxSkewSec;
  const QByteArray plain = "{}";
  // A request carries two timestamps, one in the envelope and one in the device headers. The cases
  // move them separately to show that each has its own check and code.
  struct Case {
    qint64 envelopeTs;
    qint64 deviceTs;
    const char* code;  // "" = accepted
  };
  const Case cases[] = {
      {now, now, ""},
      {now - skew, now + skew, ""},
      {now + skew + 1, now, "APP_ENC_TIMESTAMP_SKEW"},
      {now - skew - 1, now, "APP_ENC_TIMESTAMP_SKEW"},
      {now, now + skew + 1, "APP_DEV_TIMESTAMP_SKEW"},
      {now, now - skew - 1, "APP_DEV_TIMESTAMP_SKEW"},
  };
  for (const Case& c : cases) {
    SealedReply r;
    r.raw = post(server.baseUrl(), kEcho, seal(s, c.envelopeTs, kEcho, {}, plain), signHeaders(id, kEcho, {}, plain, c.deviceTs));
    // An envelope error comes back plain and a device error comes back sealed, so the reply is
    // opened only if it is an envelope.
    if (isEnvelope(r.raw.body)) r.opened = open(s, r.raw.body, kEcho, {});
    EXPECT_EQ(r.errorCode(), c.code) << c.envelopeTs - now << " " << c.deviceTs - now;
    // An empty code has a zero as its first character, so *c.code is false and 200 is expected.
    // The refusals are all 401.
    EXPECT_EQ(r.raw.status, *c.code ? 401 : 200);
  }
}

TEST_F(ProviderFixture, EnvelopeFailuresAnswerPlainWithTheirCodes) {
  const ClientSession s = newSession();
  const qint64 now = server.nowSec();
  const QString ping = "/api/v1/app/ping";
  QByteArray tampered = seal(s, now, ping, {}, "{}");
  json t = json::parse(tampered.toStdString());
  QByteArray tag = *crypto::base64Decode(QByteArray::fromStdString(t["t"].get<std::string>()));
  // One flipped bit keeps the tag's length and encoding valid, so the envelope passes the format
  // check and fails only when it is opened.
  tag[3] = char(tag[3] ^ 1);
  t["t"] = crypto::base64Encode(tag).toStdString();
  // The stranger has a good key under an unknown id, so the session lookup fails before any
  // decryption. wrongKey is the opposite: its id is found, but its key cannot open the envelope.
  ClientSession stranger = s;
  stranger.id = "no-such-session";
  const ClientSession wrongKey{s.id, QByteArray(32, 'x'), 0};
  struct Case {
    QByteArray body;
    const char* code;
    int status;
  };
  // The order of the checks shows in the codes. Session "x" doesn't exist, yet a timestamp sent as
  // text gives APP_ENC_MALFORMED and not APP_ENC_UNKNOWN_SID, so the format is checked before the
  // lookup. The last two cases decrypt correctly but hold an array and invalid UTF-8, where a JSON
  // object is required.
  const Case cases[] = {
      {"", "APP_ENC_EMPTY_BODY", 400},
      {"{}", "APP_ENC_MALFORMED", 400},
      {"[]", "APP_ENC_MALFORMED", 400},
      {"garbage", "APP_ENC_MALFORMED", 400},
      {R"({"sid":"x","n":"AAAAAAAAAAAAAAAA","c":"","t":"AAAAAAAAAAAAAAAAAAAAAA==","ts":"1"})", "APP_ENC_MALFORMED", 400},
      {R"({"sid":"x","n":"@@","c":"","t":"","ts":1})", "APP_ENC_MALFORMED", 400},
      {seal(stranger, now, ping, {}, "{}"), "APP_ENC_UNKNOWN_SID", 401},
      {QByteArray::fromStdString(t.dump()), "APP_ENC_DECRYPT_FAIL", 400},
      {seal(wrongKey, now, ping, {}, "{}"), "APP_ENC_DECRYPT_FAIL", 400},
      {seal(s, now, ping, {}, "[1]"), "APP_ENC_MALFORMED", 400},
      {seal(s, now, ping, {}, "\xff\xfe{}"), "APP_ENC_MALFORMED", 400},
  };
  for (const Case& c : cases) {
    const Reply r = post(server.baseUrl(), ping, c.body);
    EXPECT_EQ(r.status, c.status) << c.body.toStdString();
    EXPECT_EQ(r.json().value("error_code", ""), c.code) << c.body.toStdString();
    EXPECT_FALSE(isEnvelope(r.body));
  }
  // The session survives all of that.
  const SealedReply ok = sealedPost(server, s, ping, "{}");
  ASSERT_TRUE(ok.opened);
  EXPECT_EQ((*ok.opened)["data"], "pong");
}

TEST_F(ProviderFixture, SessionsExpireOnTheServersClock) {
  // The lifetime is set before the handshake, because the expiry is already fixed in the
  // handshake's reply.
  server.setSessionLifetimeSec(600);
  const ClientSession s = newSession();
  EXPECT_EQ(s.expiresAt, server.nowSec() + 600);
  // The session works at 599 seconds and is gone at exactly 600, so the expiry second itself no
  // longer counts. The ping at 599 doesn't extend it.
  clock.advance(599'000);
  EXPECT_EQ(sealedPost(server, s, "/api/v1/app/ping", "{}").raw.status, 200);
  clock.advance(1'000);
  const SealedReply late = sealedPost(server, s, "/api/v1/app/ping", "{}");
  EXPECT_EQ(late.raw.status, 401);
  // An expired session gives the same code as one that never existed, so a client handles both
  // with a new handshake.
  EXPECT_EQ(late.errorCode(), "APP_ENC_UNKNOWN_SID");

  const ClientSession fresh = newSession();
  server.expireAllSessions();
  EXPECT_EQ(sealedPost(server, fresh, "/api/v1/app/ping", "{}").errorCode(), "APP_ENC_UNKNOWN_SID");
}

TEST_F(ProviderFixture, DeviceHeaderProblemsHaveTheirCodes) {
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);
  const qint64 now = server.nowSec();
  const QByteArray plain = "{}";
  // The envelope is sealed afresh on each call. A repeated one would be refused as a replay before
  // the server looked at the headers.
  const auto withHeaders = [&](Headers h) {
    SealedReply r;
    r.raw = post(server.baseUrl(), kEcho, seal(s, now, kEcho, {}, plain), h);
    r.opened = open(s, r.raw.body, kEcho, {});
    return r;
  };
  Headers missing = signHeaders(id, kEcho, {}, plain, now);
  // One missing header gives the same code as having none at all.
  missing.erase("X-Device-SecretVer");
  EXPECT_EQ(withHeaders(missing).errorCode(), "APP_DEV_MISSING_HEADER");
  EXPECT_EQ(withHeaders({}).errorCode(), "APP_DEV_MISSING_HEADER");

  Headers upper = signHeaders(id, kEcho, {}, plain, now);
  // The characters are the same apart from their case. The form is checked before the signature is
  // compared, so this is APP_DEV_MALFORMED and not APP_DEV_SIG_INVALID.
  upper["X-Device-Sig"] = upper["X-Device-Sig"].toUpper();
  EXPECT_EQ(withHeaders(upper).errorCode(), "APP_DEV_MALFORMED");
  // This signature is computed over the short nonce and matches it, so only the nonce's length can
  // be the reason for the refusal.
  Headers shortNonce = signHeaders(id, kEcho, {}, plain, now, "abcd");
  EXPECT_EQ(withHeaders(shortNonce).errorCode(), "APP_DEV_MALFORMED");
  Headers badTs = signHeaders(id, kEcho, {}, plain, now);
  badTs["X-Device-Timestamp"] = "soon";
  EXPECT_EQ(withHeaders(badTs).errorCode(), "APP_DEV_MALFORMED");

  Identity stranger = id;
  stranger.deviceId = "dev_unknown";
  EXPECT_EQ(withHeaders(signHeaders(stranger, kEcho, {}, plain, now)).errorCode(), "APP_DEV_UNKNOWN");
  Identity wrongSecret = id;
  wrongSecret.secret = "guess";
  EXPECT_EQ(withHeaders(signHeaders(wrongSecret, kEcho, {}, plain, now)).errorCode(), "APP_DEV_SIG_INVALID");
  // The secret is right but the version is not the device's. The answer is the same as for a wrong
  // secret, so the code doesn't tell a client which of the two was wrong.
  Identity wrongVer = id;
  wrongVer.secretVer = 7;
  EXPECT_EQ(withHeaders(signHeaders(wrongVer, kEcho, {}, plain, now)).errorCode(), "APP_DEV_SIG_INVALID");
  // Signed for another path.
  EXPECT_EQ(withHeaders(signHeaders(id, "/api/v1/app/other", {}, plain, now)).errorCode(), "APP_DEV_SIG_INVALID");

  // The identity was good until now. Once the server drops the record, the same secret gives
  // APP_DEV_UNKNOWN instead of a signature error.
  server.forgetDevice(id.deviceId);
  EXPECT_EQ(sealedPost(server, s, kEcho, plain, &id).errorCode(), "APP_DEV_UNKNOWN");
}

TEST_F(ProviderFixture, DeviceErrorsAreSealedUnderTheSessionUnlessSwitchedOff) {
  const ClientSession s = newSession();
  Identity id = registerDevice(server, s);
  // The device id stays valid, so the request reaches the signature check and fails there.
  id.secret = "wrong";
  const SealedReply sealed = sealedPost(server, s, kEcho, "{}", &id);
  EXPECT_EQ(sealed.raw.status, 401);
  ASSERT_TRUE(sealed.opened) << sealed.raw.body.toStdString();
  EXPECT_EQ((*sealed.opened)["error_code"], "APP_DEV_SIG_INVALID");
  EXPECT_TRUE((*sealed.opened)["message"].is_string());
  // For an error the client can recover from, terminal is left out and not sent as false.
  EXPECT_FALSE(sealed.opened->contains("terminal"));

  // With sealing off, the same request gives the same code, but as readable JSON.
  server.setSealErrors(false);
  const SealedReply plain = sealedPost(server, s, kEcho, "{}", &id);
  EXPECT_FALSE(isEnvelope(plain.raw.body));
  EXPECT_EQ(plain.errorCode(), "APP_DEV_SIG_INVALID");
}

TEST_F(ProviderFixture, InvalidatedSecretIsRecoveredByARefreshSignedWithTheOldOne) {
  const ClientSession s = newSession();
  const Identity old = registerDevice(server, s);
  // The server now expects a secret the client was never told. The old one is still remembered,
  // though it is good only for a refresh.
  server.invalidateDeviceSecret(old.deviceId);
  EXPECT_EQ(sealedPost(server, s, kEcho, "{}", &old).errorCode(), "APP_DEV_SIG_INVALID");

  const SealedReply refreshed = sealedPost(server, s, "/api/v1/app/device/refresh", "{}", &old);
  ASSERT_TRUE(refreshed.opened) << refreshed.raw.body.toStdString();
  Identity next{QString::fromStdString((*refreshed.opened)["device_id"].get<std::string>()),
                QString::fromStdString((*refreshed.opened)["device_secret"].get<std::string>()),
                (*refreshed.opened)["secret_ver"].get<int>()};
  EXPECT_EQ(next.deviceId, old.deviceId);
  // Registration starts at version 1. The invalidation uses up one version and the refresh
  // another, so the new number must be above 2.
  EXPECT_GT(next.secretVer, old.secretVer + 1);
  EXPECT_NE(next.secret, old.secret);
  EXPECT_EQ(sealedPost(server, s, kEcho, "{}", &next).raw.status, 200);
  // The old secret only refreshes; it no longer signs anything else.
  EXPECT_EQ(sealedPost(server, s, kEcho, "{}", &old).errorCode(), "APP_DEV_SIG_INVALID");

  // A refresh signed with the current secret rotates once more.
  const SealedReply again = sealedPost(server, s, "/api/v1/app/device/refresh", "{}", &next);
  ASSERT_TRUE(again.opened);
  // No invalidation came in between this time, so the version rises by exactly one.
  EXPECT_EQ((*again.opened)["secret_ver"], next.secretVer + 1);
}

TEST_F(ProviderFixture, KickedAndBannedDevicesGetTerminalErrors) {
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);
  for (const auto& [status, code] : {std::pair{"kicked", "APP_DEV_STATUS_KICKED"}, {"banned", "APP_DEV_STATUS_BANNED"}}) {
    // The secret and signature stay valid throughout, so the status alone causes the 403. The
    // second pass replaces "kicked" with "banned" on the same device.
    server.setDeviceStatus(id.deviceId, status);
    const SealedReply r = sealedPost(server, s, kEcho, "{}", &id);
    EXPECT_EQ(r.raw.status, 403);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ((*r.opened)["error_code"], code);
    EXPECT_EQ((*r.opened)["terminal"], true);
  }
}

TEST_F(ProviderFixture, PingIsSealedButNeedsNoDevice) {
  const ClientSession s = newSession();
  // No identity is passed, so the request goes out without device headers and must still be
  // answered.
  const SealedReply r = sealedPost(server, s, "/api/v1/app/ping", "{}");
  ASSERT_TRUE(r.opened);
  EXPECT_EQ((*r.opened)["data"], "pong");
  // A plain body to a sealed path is refused.
  EXPECT_EQ(post(server.baseUrl(), "/api/v1/app/ping", R"({"x":1})").json().value("error_code", ""), "APP_ENC_MALFORMED");
}

TEST_F(ProviderFixture, HelloAnswersPlain) {
  // No handshake comes before this call, so the path must need neither a session nor an envelope.
  const Reply r = post(server.baseUrl(), "/api/v1/app/hello", {});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.json(), json({{"hello", true}}));
}

TEST_F(ProviderFixture, HeartbeatConnectionReportAndLogout) {
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);

  const QByteArray beat = R"({"app_channel":"windows","app_version":"1.0.0","country":"JP"})";
  SealedReply hb = sealedPost(server, s, "/api/v1/app/device/heartbeat", beat, &id);
  ASSERT_TRUE(hb.opened);
  // The override has three states. It starts as an empty string, setCountryOverride("SG") sends
  // that value, and std::nullopt removes the key from the reply altogether. A client must be able
  // to tell an empty value from a missing one.
  EXPECT_EQ(*hb.opened, json({{"country_override", ""}}));
  EXPECT_EQ(server.device(id.deviceId)->lastHeartbeat["country"], "JP");
  server.setCountryOverride(QStringLiteral("SG"));
  EXPECT_EQ(sealedPost(server, s, "/api/v1/app/device/heartbeat", beat, &id).opened->value("country_override", ""), "SG");
  server.setCountryOverride(std::nullopt);
  EXPECT_FALSE(sealedPost(server, s, "/api/v1/app/device/heartbeat", beat, &id).opened->contains("country_override"));
  // The heartbeat is a signed call.
  EXPECT_EQ(sealedPost(server, s, "/api/v1/app/device/heartbeat", beat).errorCode(), "APP_DEV_MISSING_HEADER");

  const QByteArray report = R"({"server_type":"v2node","result":"ok","routing":"smart","tunnel":"tun","region":"global"})";
  const SealedReply rep = sealedPost(server, s, "/api/v1/app/device/connection", report, &id);
  ASSERT_TRUE(rep.opened);
  ASSERT_EQ(server.connectionReports().size(), 1);
  EXPECT_EQ(server.connectionReports().first()["result"], "ok");
  // The report was sent without a server_id, and the stored copy must not gain one.
  EXPECT_FALSE(server.connectionReports().first().contains("server_id"));

  const SealedReply out = sealedPost(server, s, "/api/v1/app/device/logout", "{}", &id);
  ASSERT_TRUE(out.opened);
  EXPECT_EQ((*out.opened)["data"], true);
  EXPECT_EQ(server.logoutCount(), 1);
}

TEST_F(ProviderFixture, RoutesAddedLaterGetTheSameLayers) {
  // The handler sees a request only after the envelope has been opened and the device signature
  // checked, so it has to deal with nothing but its own token.
  server.route("/api/v1/app/user/info", [](RouteContext& ctx) {
    // sealedPost is given no token here, so the handler takes the error branch. Its error is
    // sealed like those of the built-in routes.
    if (ctx.authorization().isEmpty())
      return RouteReply::error("APP_AUTH_MISSING_TOKEN", {}, 0, true);
    return RouteReply::data({{"email", "demo@vosk.test"}});
  });
  // This path lies outside the app API, so its body is neither sealed nor signed. The handler
  // still gets it as parsed JSON and returns it under "got".
  server.route("/public/plain", [](RouteContext& ctx) { return RouteReply::object({{"got", ctx.body}}); });
  const ClientSession s = newSession();
  const Identity id = registerDevice(server, s);
  const SealedReply r = sealedPost(server, s, "/api/v1/app/user/info", "{}", &id);
  EXPECT_EQ(r.raw.status, 401);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ((*r.opened)["error_code"], "APP_AUTH_MISSING_TOKEN");
  EXPECT_EQ((*r.opened)["terminal"], true);
  // Not signed: refused before the route runs.
  EXPECT_EQ(sealedPost(server, s, "/api/v1/app/user/info", "{}").errorCode(), "APP_DEV_MISSING_HEADER");

  const Reply plain = post(server.baseUrl(), "/public/plain", R"({"a":1})");
  EXPECT_EQ(plain.json(), json({{"got", {{"a", 1}}}}));
}

}  // namespace
}  // namespace vosk::sim::test
