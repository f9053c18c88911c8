/*
 * Pairs with a TV, exchanges JSON with it over HTTP and opens the sealed frames of its event
 * socket. fetchEndpoint comes first and gives the public key that pair needs; pair then sets
 * endpoint_, key_ and http_, on which the later calls depend, and reset clears them again. Sealed
 * replies and frames both go through open, so they share one key and one set of seen nonces.
 * TvEventStream holds the socket and hands its text back to openFrame. A request may outlive the
 * client, so methods that need members after a wait check a QPointer first.
 */
#include "app/support/tv/tv_push_client.h"

#include "app/foundation/crypto.h"
#include "app/service/service_log.h"
#include "app/support/tv/tv_http.h"
#include "app/support/tv/tv_protocol.h"
#include "app/support/tv/tv_verify_code.h"
#include "app/support/tv/web_socket_client.h"

#include <QFile>

namespace vosk {
namespace {

QString b64(const QByteArray& bytes) { return QString::fromLatin1(crypto::base64Encode(bytes)); }

// A text member: none when absent or null; any other type makes the reply malformed.
std::optional<QString> optText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw TvProtocolError(QStringLiteral("malformed TV reply: %1 is not text").arg(QLatin1String(key)));
  return QString::fromStdString(it->get<std::string>());
}

// Both members must be text, so callers can read them as strings without another check. An object
// with "n" alone, or with a number in "d", counts as a plain reply.
bool isSealedReply(const Json& body) {
  if (!body.is_object()) return false;
  const auto n = body.find("n");
  const auto d = body.find("d");
  return n != body.end() && d != body.end() && n->is_string() && d->is_string();
}

}  // namespace

TvPushClient::TvPushClient(QObject* parent) : QObject(parent) {}

TvPushClient::~TvPushClient() { reset(); }

// forgetKey leaves the HTTP client in place, so a client alone does not mean a pairing.
bool TvPushClient::paired() const { return key_.has_value() && !http_.isNull(); }

// Checks the HTTP client, not the key. Methods that send sealed bodies get the key check from
// seal.
TvHttp& TvPushClient::requireHttp() const {
  if (!http_) throw TvProtocolError(QString::fromLatin1(kNotPaired));
  return *http_;
}

QCoro::Task<TvEndpoint> TvPushClient::fetchEndpoint(QString host, int port) {
  // A client of its own for the one request, closed whatever happens. It goes later: this
  // continues inside its reply's "finished" signal, which must not delete the reply's manager.
  QPointer<TvHttp> temporary = new TvHttp(host, port);
  TvHttpReply reply;
  // Kept until the temporary client is closed, so that the cleanup runs after success and failure
  // alike.
  std::exception_ptr failure;
  try {
    QCoro::Task<TvHttpReply> request = temporary->get(QString::fromLatin1(tv::kStatusPath));
    reply = co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (temporary) {
    temporary->close();
    temporary->deleteLater();
  }
  if (failure) std::rethrow_exception(failure);
  if (!reply.hasBody) throw TvProtocolError(QStringLiteral("TV did not provide public key"));
  if (!reply.json || !reply.json->is_object()) throw TvProtocolError(QStringLiteral("malformed TV status reply"));
  const std::optional<QString> pk = optText(*reply.json, "pk");
  if (!pk) throw TvProtocolError(QStringLiteral("TV did not provide public key"));
  const std::optional<QByteArray> key = crypto::base64Decode(pk->toLatin1(), crypto::Padding::Required);
  // The Latin-1 and UTF-8 forms are equal only for pure ASCII: "é" is one byte in the first and
  // two in the second. Other text is refused here even if its Latin-1 form decoded.
  if (!key || pk->toLatin1() != pk->toUtf8()) throw TvProtocolError(QStringLiteral("TV public key is not base64"));
  co_return TvEndpoint{host, port, *key};
}

QCoro::Task<TvPairResult> TvPushClient::pair(TvEndpoint endpoint, QString appVersion) {
  // Drops the earlier pairing whole, including its seen nonces, which belong to the old key.
  reset();
  endpoint_ = endpoint;
  // A fresh key pair for every pairing, forgotten once the key is derived.
  QByteArray seed = crypto::randomBytes(crypto::kX25519KeySize);
  const QByteArray publicKey = crypto::x25519PublicFromPrivate(seed);
  // The endpoint's key has to be crypto::kX25519KeySize bytes long; pairManual checks that before
  // it calls pair.
  QByteArray shared = crypto::x25519SharedSecret(seed, endpoint.publicKey);
  crypto::wipe(seed);
  // Set before the request goes out, because the TV may seal its pairing reply and open needs the
  // key for it.
  key_ = crypto::hkdfSha256(shared, tv::kHkdfSalt, tv::kHkdfInfo, tv::kKeySize);
  crypto::wipe(shared);
  http_ = new TvHttp(endpoint.host, endpoint.port, this);
  QPointer<TvPushClient> self(this);

  Json request = Json::object();
  request["pk"] = b64(publicKey).toStdString();
  request["app_version"] = appVersion.toStdString();
  request["min_tv_version"] = tv::kMinTvVersion;
  QCoro::Task<TvHttpReply> pairing = http_->post(QString::fromLatin1(tv::kPairPath), std::move(request));
  TvHttpReply reply = co_await std::move(pairing);
  if (!self) throw TvProtocolError(QString::fromLatin1(kNotPaired));
  Json body = Json::object();
  bool sealed = false;
  if (reply.json && isSealedReply(*reply.json)) {
    body = open(QString::fromStdString((*reply.json)["n"].get<std::string>()),
                QString::fromStdString((*reply.json)["d"].get<std::string>()));
    sealed = true;
  } else if (reply.json && reply.json->is_object()) {
    // A plain object is accepted as well. sealed stays false then, which decides below whether
    // later replies are expected to be sealed.
    body = *reply.json;
  } else if (reply.hasBody) {
    // Only a body that is no JSON object ends here. An empty reply skips all three branches,
    // leaves body as {} and is rejected further down with the code "null".
    forgetKey();
    throw TvProtocolError(QStringLiteral("malformed TV pairing reply"));
  }
  TvPairResult result;
  result.channel = optText(body, "channel");
  result.tvVersion = optText(body, "tv_version");
  const auto ok = body.find("ok");
  // Only the boolean true counts as acceptance; 1 or "true" goes the way of a refusal.
  if (ok != body.end() && ok->is_boolean() && ok->get<bool>()) {
    if (result.tvVersion && !TvVersion::isBelowMin(*result.tvVersion)) {
      // TvPushController::trusted reads this and then asks for the "_auth" mark on replies.
      encryptedResponses_ = sealed;
      result.tvId = optText(body, "tv_id");
      result.tvModel = optText(body, "tv_model");
      result.tvOs = optText(body, "tv_os");
      ServiceLog::info(QStringLiteral("TV paired: %1:%2 (%3 v%4, encrypted responses: %5)")
                           .arg(endpoint.host)
                           .arg(endpoint.port)
                           .arg(result.channel.value_or(QStringLiteral("null")), *result.tvVersion,
                                sealed ? QStringLiteral("true") : QStringLiteral("false")));
      co_return result;
    }
    // Paired with a TV older than this application accepts: the TV is told to forget it.
    QCoro::Task<void> unpairing = unpair(false);
    co_await std::move(unpairing);
    // The key goes only now, since the unpair request above was sealed with it.
    if (self) forgetKey();
    result.reason = PairRejectReason::tvTooOld;
    co_return result;
  }
  forgetKey();
  const auto error = body.find("error");
  const QString code = error != body.end() && error->is_string() ? QString::fromStdString(error->get<std::string>())
                                                                  : QStringLiteral("null");
  if (code == QLatin1String("tv_version_too_low")) {
    result.reason = PairRejectReason::tvTooOld;
    co_return result;
  }
  if (code == QLatin1String("app_version_too_low")) {
    result.reason = PairRejectReason::appTooOld;
    co_return result;
  }
  throw TvProtocolError(QStringLiteral("TV pairing rejected: ") + code);
}

QCoro::Task<Json> TvPushClient::status() {
  TvHttp& http = requireHttp();
  QPointer<TvPushClient> self(this);
  QCoro::Task<TvHttpReply> request = http.get(QString::fromLatin1(tv::kStatusPath));
  const TvHttpReply reply = co_await std::move(request);
  if (!self) throw TvProtocolError(QString::fromLatin1(kNotPaired));
  co_return readResponse(reply.json);
}

QCoro::Task<Json> TvPushClient::connect(ServerNode node, QString baseConfig) {
  TvHttp& http = requireHttp();
  Json inner = Json::object();
  inner["id"] = node.id;
  inner["name"] = node.name.toStdString();
  inner["country"] = node.country.toStdString();
  // A node without a sealed part is sent with an empty object here, so the member is present
  // either way.
  inner["sealed"] = node.sealed.value_or(Json::object());
  // A node with id 7 and source id 3 goes out as "id": 7 and "sealed_node_id": 3; without a source
  // id both are 7.
  inner["sealed_node_id"] = node.sourceNodeId.value_or(node.id);
  inner["base_config"] = baseConfig.toStdString();
  if (node.addressOverride) inner["address_override"] = node.addressOverride->toStdString();
  const Json body = sealedBody(inner);
  QPointer<TvPushClient> self(this);
  QCoro::Task<TvHttpReply> request = http.post(QString::fromLatin1(tv::kConnectPath), body);
  const TvHttpReply reply = co_await std::move(request);
  if (!self) throw TvProtocolError(QString::fromLatin1(kNotPaired));
  co_return readResponse(reply.json);
}

// Only tells the TV. Key, endpoint and HTTP client stay set, and the caller drops them afterwards
// with reset or forgetKey.
QCoro::Task<void> TvPushClient::unpair(bool disconnectVpn) {
  if (!http_) co_return;
  QPointer<TvHttp> http = http_;
  try {
    const Json inner{{"disconnect_vpn", disconnectVpn}};
    // Without a key the request still goes out, as plain JSON.
    Json body = key_ ? sealedBody(inner) : inner;
    QCoro::Task<TvHttpReply> request = http->post(QString::fromLatin1(tv::kUnpairPath), std::move(body));
    co_await std::move(request);
  } catch (...) {
    // The TV may be gone already: the local side forgets the pairing anyway.
  }
}

// The content of the TV's answer is not looked at, but a failed request throws to the caller.
QCoro::Task<void> TvPushClient::pushUpgradeInfo(Json versions) {
  TvHttp& http = requireHttp();
  const Json body = sealedBody(Json{{"versions", std::move(versions)}});
  QCoro::Task<TvHttpReply> request = http.post(QString::fromLatin1(tv::kUpgradeInfoPath), body);
  co_await std::move(request);
}

QCoro::Task<void> TvPushClient::syncRuleSets() {
  TvHttp& http = requireHttp();
  // seal would refuse as well, but only after all files had been read and encoded.
  if (!key_) throw TvProtocolError(QString::fromLatin1(kNotPaired));
  Json files = Json::object();
  int count = 0;
  for (const char* name : tv::kRuleSetFiles) {
    QFile file(ruleSetRoot_ + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    // The member is named by the bare file name: with the default root, "geosite-apple.srs" is
    // read from ":/assets/rule_sets/geosite-apple.srs".
    files[name] = b64(file.readAll()).toStdString();
    ++count;
  }
  if (count == 0) co_return;
  const Json body = sealedBody(Json{{"files", std::move(files)}});
  QCoro::Task<TvHttpReply> request = http.post(QString::fromLatin1(tv::kSyncRulesPath), body);
  co_await std::move(request);
  ServiceLog::info(QStringLiteral("Synced %1 rule-set files to TV").arg(count));
}

SealedBody TvPushClient::seal(const QByteArray& plaintext) const {
  if (!key_) throw TvProtocolError(QString::fromLatin1(kNotPaired));
  SealedBody sealed;
  // Drawn anew for each message: GCM loses its protection when a nonce repeats under the same key.
  sealed.nonce = crypto::randomBytes(tv::kNonceSize);
  sealed.data = crypto::aes256GcmSeal(*key_, sealed.nonce, plaintext);
  return sealed;
}

Json TvPushClient::sealedBody(const Json& inner) const {
  const SealedBody sealed = seal(JsonText::compact(inner));
  Json body = Json::object();
  body["nonce"] = b64(sealed.nonce).toStdString();
  body["data"] = b64(sealed.data).toStdString();
  return body;
}

Json TvPushClient::open(const QString& n, const QString& d) {
  const std::optional<QByteArray> nonce = crypto::base64Decode(n.toUtf8(), crypto::Padding::Required);
  const std::optional<QByteArray> data = crypto::base64Decode(d.toUtf8(), crypto::Padding::Required);
  if (!nonce || !data) throw TvProtocolError(QStringLiteral("Invalid base64"));
  // Nonce and data are joined and split again after 12 bytes, so one length check covers both. For
  // the text {} that is 12 + 18 = 30 bytes: 12 of nonce, 2 of ciphertext and 16 of tag. Anything
  // under 28 is refused.
  const QByteArray all = *nonce + *data;
  if (all.size() < tv::kNonceSize + tv::kTagSize) throw TvProtocolError(QStringLiteral("Less than minimum length (12 + 16)"));
  if (!key_) throw TvProtocolError(QString::fromLatin1(kNotPaired));
  const QByteArray iv = all.first(tv::kNonceSize);
  const std::optional<QByteArray> plain = crypto::aes256GcmOpen(*key_, iv, QByteArrayView(all).sliced(tv::kNonceSize));
  if (!plain) throw TvProtocolError(QStringLiteral("Authentication failed"));
  // Tested after decryption, and the nonce is recorded only once the object has parsed, so a
  // message that fails to authenticate leaves nothing in the set.
  if (seenNonces_.contains(iv)) throw TvProtocolError(QStringLiteral("Replayed nonce"));
  if (!JsonText::isValidUtf8(*plain)) throw TvProtocolError(QStringLiteral("Malformed UTF-8"));
  std::optional<Json> parsed = JsonText::parse(*plain);
  if (!parsed || !parsed->is_object()) throw TvProtocolError(QStringLiteral("Sealed text is not a JSON object"));
  seenNonces_.insert(iv);
  return std::move(*parsed);
}

Json TvPushClient::readResponse(const std::optional<Json>& body) {
  // Callers can look up members without a type check: a missing body or an array reads as {}.
  if (!body || !body->is_object()) return Json::object();
  if (isSealedReply(*body) && key_) {
    Json opened = open(QString::fromStdString((*body)["n"].get<std::string>()), QString::fromStdString((*body)["d"].get<std::string>()));
    opened["_auth"] = true;
    return opened;
  }
  return *body;
}

// The stream belongs to this client. The pointer is good until the next events, closeSocket or
// reset, so a caller that keeps it should hold it in a QPointer.
TvEventStream* TvPushClient::events() {
  if (!endpoint_) return nullptr;
  closeSocket();
  socket_ = new TvEventStream(this, endpoint_->host, endpoint_->port, this);
  return socket_;
}

void TvPushClient::closeSocket() {
  if (!socket_) return;
  TvEventStream* socket = socket_;
  // Cleared before the close, so a nested call finds no socket and returns.
  socket_ = nullptr;
  socket->close();
  // Deleted later because this can run inside one of the stream's own signals, as when an
  // "unpaired" event ends the pairing.
  socket->deleteLater();
}

void TvPushClient::forgetKey() {
  // Overwrites the key bytes before the optional lets go of them.
  if (key_) crypto::wipe(*key_);
  key_.reset();
  seenNonces_.clear();
}

void TvPushClient::reset() {
  closeSocket();
  forgetKey();
  endpoint_.reset();
  encryptedResponses_ = false;
  if (http_) {
    // Ends requests still under way; their waits finish with an error. The object goes later,
    // since reset may be running inside a reply's "finished" signal.
    http_->close();
    http_->deleteLater();
  }
  http_ = nullptr;
}

TvEventStream::TvEventStream(TvPushClient* client, const QString& host, int port, QObject* parent)
    : QObject(parent), client_(client), socket_(new WebSocketClient(this)) {
  QObject::connect(socket_, &WebSocketClient::connected, this, [this] { connected_ = true; });
  QObject::connect(socket_, &WebSocketClient::textMessageReceived, this, &TvEventStream::onTextFrame);
  QObject::connect(socket_, &WebSocketClient::disconnected, this, &TvEventStream::finish);
  // An error may be followed by "disconnected"; finish lets only the first of the two through.
  QObject::connect(socket_, &WebSocketClient::errorOccurred, this, [this] {
    if (!connected_) ServiceLog::debug(QStringLiteral("WS connect failed: ") + socket_->errorString());
    finish();
  });
  QUrl url = TvHttp::baseFor(host, port);
  url.setScheme(QStringLiteral("ws"));
  url.setPath(QString::fromLatin1(tv::kEventsPath));
  socket_->open(url, kConnectTimeoutMs);
}

TvEventStream::~TvEventStream() { close(); }

void TvEventStream::close() {
  ended_ = true;  // our own close is no end to report
  socket_->abort();
}

void TvEventStream::finish() {
  if (ended_) return;
  // Set before the signal, so a handler that closes the stream cannot cause a second one.
  ended_ = true;
  emit ended();
}

void TvEventStream::onTextFrame(const QString& text) {
  if (ended_ || !client_) return;
  std::optional<Json> opened = client_->openFrame(text);
  if (opened) emit event(TvEvent{std::move(*opened)});
}

std::optional<Json> TvPushClient::openFrame(const QString& text) {
  QString parseError;
  const std::optional<Json> frame = JsonText::parse(text.toUtf8(), &parseError);
  if (!frame || !frame->is_object()) {
    ServiceLog::warn(QStringLiteral("TV WS: dropped undecryptable frame: ") +
                     (parseError.isEmpty() ? QStringLiteral("not a JSON object") : parseError));
    return std::nullopt;
  }
  // Stricter than readResponse: a plain object is dropped here even when the TV paired without
  // sealing its replies.
  if (!isSealedReply(*frame) || !key_) {
    ServiceLog::warn(QStringLiteral("TV WS: dropped unauthenticated frame"));
    return std::nullopt;
  }
  try {
    // open throws on a bad tag, a repeated nonce or malformed text. Here that costs one frame, not
    // the stream.
    return open(QString::fromStdString((*frame)["n"].get<std::string>()), QString::fromStdString((*frame)["d"].get<std::string>()));
  } catch (const std::exception& e) {
    ServiceLog::warn(QStringLiteral("TV WS: dropped undecryptable frame: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

}  // namespace vosk
