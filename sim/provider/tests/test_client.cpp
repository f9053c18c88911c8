/*
 * Talks to a provider server over real loopback HTTP and does the client's half of the
 * cryptography. handshake() yields a session id and key; sealedPost() signs the plaintext if given
 * an identity, seals it, posts it and opens the answer. registerDevice() uses one such exchange to
 * obtain the identity that later calls can sign with. Replies arrive through Qt events, so the
 * waiting helpers go through waitUntil() instead of blocking the thread.
 */
#include "sim/provider/tests/test_client.h"

#include "app/foundation/crypto.h"
#include "sim/provider/envelope_codec.h"
#include "test_support/task_runner.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>

namespace vosk::sim::test {

using json = nlohmann::json;

// Parsing runs with exceptions off: a malformed body gives a discarded value whose is_object() is
// false, so callers test the result instead of catching.
json Reply::json() const { return json::parse(body.begin(), body.end(), nullptr, false); }

bool waitUntil(const std::function<bool()>& done, int guardMs) { return vosk::test::detail::spinUntil(done, guardMs); }

namespace {
QNetworkAccessManager& nam() {
  // Created on first use and never deleted, so no static destructor tears it down after the
  // application object has gone.
  static QNetworkAccessManager* manager = new QNetworkAccessManager();
  return *manager;
}
}  // namespace

std::shared_ptr<Reply> postAsync(const QString& baseUrl, const QString& pathAndQuery, const QByteArray& body,
                                 const Headers& headers) {
  QNetworkRequest request(QUrl(baseUrl + pathAndQuery));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  // A redirect comes back as its own 3xx status instead of being followed, so a test sees what the
  // server itself answered.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [k, v] : headers) request.setRawHeader(k, v);
  auto result = std::make_shared<Reply>();
  QNetworkReply* reply = nam().post(request, body);
  // The lambda shares ownership of the result, so a reply that finishes after the caller gave up
  // still writes to live memory.
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, result] {
    // Without an HTTP response the attribute is empty and the status becomes 0; networkError then
    // tells the cause.
    result->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result->body = reply->readAll();
    result->networkError = reply->error();
    result->finished = true;
    reply->deleteLater();
  });
  return result;
}

Reply post(const QString& baseUrl, const QString& pathAndQuery, const QByteArray& body, const Headers& headers) {
  auto r = postAsync(baseUrl, pathAndQuery, body, headers);
  // If the ten seconds run out, the copy returned below still has finished false and status 0.
  waitUntil([&] { return r->finished; }, 10000);
  return *r;
}

QByteArray rawExchange(quint16 port, const QByteArray& bytes, int guardMs) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, guardMs)) return {};
  socket.write(bytes);
  QByteArray in;
  // Each poll drains the socket, then checks for the close. A peer that keeps the connection open
  // ends this only through the guard, and the bytes received so far are still returned.
  waitUntil(
      [&] {
        in += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      guardMs);
  in += socket.readAll();
  return in;
}

HandshakeResult handshake(const ProviderServer& server) {
  const crypto::KeyPair pair = crypto::x25519GenerateKeyPair();
  const json body = {{"client_pub_b64", crypto::base64Encode(pair.publicKey).toStdString()},
                     {"sig_kids", {server.signingKeyId().toStdString()}}};
  HandshakeResult out;
  out.reply = post(server.baseUrl(), "/api/v1/app/handshake/init", QByteArray::fromStdString(body.dump()));
  const json r = out.reply.json();
  if (!r.is_object() || !r.contains("session_id") || !r.contains("server_pub_b64") || !r.contains("sig")) return out;
  const QByteArray sid = QByteArray::fromStdString(r["session_id"].get<std::string>());
  const QByteArray pubText = QByteArray::fromStdString(r["server_pub_b64"].get<std::string>());
  const auto sig = crypto::base64Decode(QByteArray::fromStdString(r["sig"].get<std::string>()));
  // The signature covers the server key as base64 text, a dot and the session id, exactly as
  // received, so it is checked before the key is decoded. A failure returns the reply with no
  // session.
  if (!sig || !crypto::ed25519Verify(server.signingPublicKey(), pubText + '.' + sid, *sig)) return out;
  const auto serverPub = crypto::base64Decode(pubText);
  if (!serverPub) return out;
  const QByteArray shared = crypto::x25519SharedSecret(pair.privateKey, *serverPub);
  ClientSession s;
  s.id = QString::fromUtf8(sid);
  // The session id and the server's label both enter the derivation, so both sides must use the
  // same bytes for them. 32 bytes is the AES-256 key length.
  s.key = crypto::hkdfSha256(shared, sid, server.sessionKeyLabel().toUtf8(), 32);
  s.expiresAt = r["expires_at"].get<qint64>();
  out.session = s;
  return out;
}

QByteArray aad(const QString& sid, qint64 ts, const char* direction, const QString& path, const QString& canonicalQuery) {
  // The parts are joined without separators: sid "ab", ts 100, "POST", path "/x" and query "a=1"
  // give "ab100POST/xa=1". Requests use "POST" and replies "RESP", so a sealed request does not
  // open as a reply.
  return sid.toUtf8() + QByteArray::number(ts) + direction + path.toUtf8() + canonicalQuery.toUtf8();
}

QByteArray seal(const ClientSession& s, qint64 ts, const QString& path, const QString& canonicalQuery,
                const QByteArray& plain, QByteArray nonce) {
  if (nonce.isEmpty()) nonce = crypto::randomBytes(12);
  const auto sealed = crypto::aes256GcmSealDetached(s.key, nonce, plain, aad(s.id, ts, "POST", path, canonicalQuery));
  // The ordered type keeps the fields in insertion order; plain json would sort them by key.
  nlohmann::ordered_json e;
  e["sid"] = s.id.toStdString();
  e["n"] = crypto::base64Encode(nonce).toStdString();
  e["c"] = crypto::base64Encode(sealed.ciphertext).toStdString();
  e["t"] = crypto::base64Encode(sealed.tag).toStdString();
  e["ts"] = ts;
  return QByteArray::fromStdString(e.dump());
}

bool isEnvelope(const QByteArray& body) {
  const json j = json::parse(body.begin(), body.end(), nullptr, false);
  // Only these three fields are looked for; a body lacking sid or ts still counts as an envelope
  // and then fails in open().
  return j.is_object() && j.contains("c") && j.contains("n") && j.contains("t");
}

std::optional<json> open(const ClientSession& s, const QByteArray& envelope, const QString& path,
                         const QString& canonicalQuery) {
  const json e = json::parse(envelope.begin(), envelope.end(), nullptr, false);
  if (!e.is_object()) return std::nullopt;
  // at() and get() throw on a missing field or a wrong type; the catch below turns both into
  // nullopt.
  try {
    if (e.at("sid").get<std::string>() != s.id.toStdString()) return std::nullopt;
    const qint64 ts = e.at("ts").get<qint64>();
    const auto n = crypto::base64Decode(QByteArray::fromStdString(e.at("n").get<std::string>()));
    const auto c = crypto::base64Decode(QByteArray::fromStdString(e.at("c").get<std::string>()));
    const auto t = crypto::base64Decode(QByteArray::fromStdString(e.at("t").get<std::string>()));
    if (!n || !c || !t || n->size() != 12) return std::nullopt;
    // The timestamp comes from the envelope but is bound through the associated data, so a changed
    // ts makes opening fail. It is not compared with any clock.
    const auto plain = crypto::aes256GcmOpenDetached(s.key, *n, *c, *t, aad(s.id, ts, "RESP", path, canonicalQuery));
    if (!plain) return std::nullopt;
    json j = json::parse(plain->begin(), plain->end(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    return j;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

Headers signHeaders(const Identity& id, const QString& path, const QString& canonicalQuery, const QByteArray& plain,
                    qint64 ts, QByteArray nonceHex) {
  if (nonceHex.isEmpty()) nonceHex = crypto::randomBytes(16).toHex();
  const QByteArray tsText = QByteArray::number(ts);
  const QByteArray ver = QByteArray::number(id.secretVer);
  // The hash is taken over the plaintext, not the envelope. The timestamp, nonce and secret
  // version signed here must be the same text as in the headers below.
  const QByteArray signing = "POST\n" + path.toUtf8() + '\n' + canonicalQuery.toUtf8() + '\n' +
                             crypto::sha256(plain).toHex() + '\n' + tsText + '\n' + nonceHex + '\n' + ver;
  return {{"X-Device-Id", id.deviceId.toUtf8()},
          {"X-Device-Sig", crypto::hmacSha256(id.secret.toUtf8(), signing).toHex()},
          {"X-Device-Nonce", nonceHex},
          {"X-Device-Timestamp", tsText},
          {"X-Device-SecretVer", ver}};
}

std::string SealedReply::errorCode() const {
  const json b = body();
  return b.is_object() && b.contains("error_code") && b["error_code"].is_string() ? b["error_code"].get<std::string>()
                                                                                   : std::string();
}

SealedReply sealedPost(const ProviderServer& server, const ClientSession& s, const QString& path, const QByteArray& plain,
                       const Identity* id, const QString& rawQuery) {
  const QString canon = EnvelopeCodec::canonicalQuery(rawQuery.toUtf8());
  // Time is read from the server's clock, so requests stay current under a fake clock, and one
  // value serves both the signature and the envelope.
  const qint64 now = server.nowSec();
  Headers headers;
  if (id) headers = signHeaders(*id, path, canon, plain, now);
  SealedReply out;
  out.raw = post(server.baseUrl(), rawQuery.isEmpty() ? path : path + '?' + rawQuery, seal(s, now, path, canon, plain),
                 headers);
  // Plain replies leave opened empty, and body() then falls back to the raw JSON. An envelope that
  // fails to open does the same.
  if (isEnvelope(out.raw.body)) out.opened = open(s, out.raw.body, path, canon);
  return out;
}

Identity registerDevice(const ProviderServer& server, const ClientSession& s) {
  // Sent unsigned, as no identity exists yet. If the reply does not open, the returned identity is
  // empty with version 0.
  const SealedReply r =
      sealedPost(server, s, "/api/v1/app/device/register", R"({"app_channel":"windows","platform":"windows"})");
  Identity id;
  if (!r.opened) return id;
  id.deviceId = QString::fromStdString(r.opened->value("device_id", std::string()));
  id.secret = QString::fromStdString(r.opened->value("device_secret", std::string()));
  id.secretVer = r.opened->value("secret_ver", 0);
  return id;
}

}  // namespace vosk::sim::test
