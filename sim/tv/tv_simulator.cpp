/*
 * Answers a client's HTTP requests and event sockets as a TV would, with the pairing key, the VPN
 * state and the armed faults held in one object. handle() takes a request from the listener, picks
 * at most one fault, then goes by path. A pairing request derives key_, and later requests have to
 * open under it. A valid push starts runScript(), whose timed steps pass through setVpnState() and
 * reach the sockets through sendEvent().
 */
#include "sim/tv/tv_simulator.h"

#include "app/foundation/crypto.h"
#include "app/support/tv/tv_protocol.h"

#include <QWebSocket>
#include <utility>

namespace vosk::sim {
namespace {

using json = TvSimulator::json;

std::string b64(const QByteArray& bytes) { return crypto::base64Encode(bytes).toStdString(); }

// The last argument turns parse exceptions off, so an empty or malformed body ends as nullopt, as
// do arrays and bare values.
std::optional<json> parseObject(const QByteArray& bytes) {
  json parsed = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

QByteArray text(const json& value) { return QByteArray::fromStdString(value.dump()); }

// Dotted versions compared piece by piece; pieces that are no numbers are left out.
bool below(const QString& version, const QString& min) {
  auto pieces = [](const QString& v) {
    QList<qint64> out;
    for (const QString& p : v.split(QLatin1Char('.'))) {
      bool ok = false;
      const qint64 n = p.toLongLong(&ok);
      if (ok) out << n;
    }
    return out;
  };
  const QList<qint64> a = pieces(version), b = pieces(min);
  // A missing piece counts as 0 through value(i), so 5.0 equals 5.0.0, and pieces compare as
  // numbers: 5.10 is not below 5.9. An empty version is below 5.0.0.
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const qint64 x = a.value(i), y = b.value(i);
    if (x != y) return x < y;
  }
  return false;
}

}  // namespace

TvSimulator::TvSimulator(QObject* parent)
    : QObject(parent), listener_([this](const TvRequest& r, TvReplier replier) { handle(r, std::move(replier)); }) {
  private_ = crypto::randomBytes(crypto::kX25519KeySize);
  public_ = crypto::x25519PublicFromPrivate(private_);
  script_ = {{QStringLiteral("preparing"), 0, {}}, {QStringLiteral("establishing"), 600, {}}, {QStringLiteral("connected"), 1200, {}}};
  connect(&listener_, &TvListener::socketConnected, this, &TvSimulator::onSocket);
}

TvSimulator::~TvSimulator() {
  ticker_.cancel();
  closeSockets();
}

bool TvSimulator::listen(quint16 port) { return listener_.listen(QHostAddress::LocalHost, port); }
quint16 TvSimulator::port() const { return listener_.port(); }
QString TvSimulator::address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

// Takes the first 5 bytes of the key's SHA-256, 40 bits, and cuts them into eight 5-bit groups
// from the top: shift 35 gives the first character, shift 0 the eighth. The alphabet has exactly
// 32 characters, so the mask 31 cannot index past it.
QString TvSimulator::verifyCode() const {
  static const char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  const QByteArray digest = crypto::sha256(public_);
  quint64 bits = 0;
  for (int i = 0; i < 5; ++i) bits = (bits << 8) | quint8(digest[i]);
  QString code;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code += QLatin1Char('-');
    code += QLatin1Char(kAlphabet[(bits >> (35 - 5 * i)) & 31]);
  }
  return code;
}

// The timer fires once, and tick() calls back here to arm the next. Cancelling first keeps a
// changed period from leaving two timers running; 0 or less leaves none.
void TvSimulator::setEventPeriodMs(qint64 ms) {
  eventPeriodMs_ = ms;
  ticker_.cancel();
  if (ms > 0) ticker_ = Clock::instance().schedule(ms, this, [this] { tick(); });
}

void TvSimulator::tick() {
  if (key_) {
    json status = this->status();
    status.erase("pk");
    status["event"] = "status";
    sendEvent(status);
    if (!pushedIds_.isEmpty()) {
      json pings = json::object();
      // Made-up but repeatable values: id 5 gives 185 % 160 = 25, so 65.5.
      for (qint64 id : pushedIds_) pings[std::to_string(id)] = 40 + (id * 37 % 160) + 0.5;
      sendEvent({{"event", "ping_results"}, {"pings", pings}});
    }
  }
  setEventPeriodMs(eventPeriodMs_);
}

// The lists are parallel: entry i of one belongs to entry i of the other, so a change must touch
// both.
void TvSimulator::injectFault(Fault fault, const QString& path, int times) {
  faultKinds_.append(fault);
  faults_.append({path, times});
}

void TvSimulator::clearFaults() {
  faultKinds_.clear();
  faults_.clear();
  frameFaults_.clear();
}

// The oldest armed fault that fits the path wins. It is spent even if that path's branch has no
// use for it, as when badPublicKey armed for any path meets a pairing request.
std::optional<TvSimulator::Fault> TvSimulator::takeFault(const QString& path) {
  for (qsizetype i = 0; i < faults_.size(); ++i) {
    if (!faults_[i].first.isEmpty() && faults_[i].first != path) continue;
    const Fault kind = faultKinds_[i];
    // Armed with 2, the entry leaves on the second match; a negative count is not lowered and
    // stays until clearFaults().
    if (faults_[i].second > 0 && --faults_[i].second == 0) {
      faults_.removeAt(i);
      faultKinds_.removeAt(i);
    }
    return kind;
  }
  return std::nullopt;
}

void TvSimulator::releaseLate() {
  for (const auto& [replier, body] : std::exchange(late_, {})) replier.send(200, body);
}

void TvSimulator::injectFrameFault(FrameFault fault) {
  if (fault == FrameFault::closeSocket) {
    closeSockets();
    return;
  }
  frameFaults_.append(fault);
}

json TvSimulator::status() const {
  json s = json::object();
  s["pk"] = b64(public_);
  s["paired"] = key_.has_value();
  s["state"] = state_.toStdString();
  if (nodeId_) s["node_id"] = *nodeId_;
  if (!nodeName_.isEmpty()) s["node_name"] = nodeName_.toStdString();
  if (!error_.isEmpty()) s["error"] = error_.toStdString();
  return s;
}

json TvSimulator::sealed(const json& inner, const QByteArray& key) const {
  const QByteArray nonce = crypto::randomBytes(tv::kNonceSize);
  const QByteArray data = crypto::aes256GcmSeal(key, nonce, text(inner));
  return {{"n", b64(nonce)}, {"d", b64(data)}};
}

std::optional<json> TvSimulator::openRequest(const json& body) {
  if (!key_ || !body.is_object() || !body.contains("nonce") || !body.contains("data") || !body["nonce"].is_string() ||
      !body["data"].is_string())
    return std::nullopt;
  const auto nonce = crypto::base64Decode(QByteArray::fromStdString(body["nonce"].get<std::string>()));
  const auto data = crypto::base64Decode(QByteArray::fromStdString(body["data"].get<std::string>()));
  if (!nonce || !data || nonce->size() != tv::kNonceSize || seenNonces_.contains(*nonce)) return std::nullopt;
  const auto plain = crypto::aes256GcmOpen(*key_, *nonce, *data);
  if (!plain) return std::nullopt;
  // Recorded only once the data has opened, so a damaged request does not use up its nonce.
  seenNonces_.insert(*nonce);
  return parseObject(*plain);
}

// Sealing needs all three: the caller asks for it, a key is held and the identity seals. Otherwise
// the body goes out as plain JSON.
void TvSimulator::reply(const TvReplier& replier, int status, const json& body, bool seal) {
  replier.send(status, text(seal && key_ && identity_.sealReplies ? sealed(body, *key_) : body));
}

// Each branch records the request before it calls done(), so a test woken by requestHandled finds
// the record already in received_.
void TvSimulator::handle(const TvRequest& request, TvReplier replier) {
  const QString path = request.path;
  Received record{path, json(), json(), false};
  if (auto parsed = parseObject(request.body)) record.body = *parsed;
  const std::optional<Fault> fault = takeFault(path);
  const auto done = [this, path] { emit requestHandled(path); };
  if (fault == Fault::silent) {
    received_.append(record);
    done();
    return;  // the replier is let go: the client waits until its time-out
  }
  if (fault == Fault::drop) {
    received_.append(record);
    replier.drop();
    done();
    return;
  }
  if (fault == Fault::forbidden) {
    received_.append(record);
    replier.send(403, text({{"error", "forbidden"}}));
    done();
    return;
  }
  const bool plainOnly = fault == Fault::plainReply;
  const bool seal = !plainOnly;

  if (path == QLatin1String(tv::kStatusPath) && request.method == "GET") {
    received_.append(record);
    json s = status();
    if (fault == Fault::noPublicKey) s.erase("pk");
    if (fault == Fault::badPublicKey) s["pk"] = "not*base64";
    if (fault == Fault::shortPublicKey) s["pk"] = b64(crypto::randomBytes(16));
    if (fault == Fault::notPaired) {
      replier.send(200, text({{"paired", false}, {"state", "stopped"}}));
    } else if (fault == Fault::notPairedSealed) {
      reply(replier, 200, {{"paired", false}, {"state", "stopped"}}, true);
    } else if (key_) {
      // The public key is left out once paired, so the faults that alter it show only while
      // unpaired.
      s.erase("pk");
      // The body is built and sealed now, so the late answer still shows this moment's state and
      // key even if both change before releaseLate().
      if (fault == Fault::late)
        late_.append({replier, text(identity_.sealReplies ? sealed(s, *key_) : s)});
      else
        reply(replier, 200, s, seal);
    } else {
      replier.send(200, text(s));
    }
    done();
    return;
  }
  if (request.method != "POST") {
    received_.append(record);
    replier.send(405, text({{"error", "method"}}));
    done();
    return;
  }

  if (path == QLatin1String(tv::kPairPath)) {
    received_.append(record);
    const json& b = record.body;
    const auto pk = b.is_object() && b.contains("pk") && b["pk"].is_string()
                        ? crypto::base64Decode(QByteArray::fromStdString(b["pk"].get<std::string>()))
                        : std::nullopt;
    json answer = {{"channel", identity_.channel.toStdString()}};
    if (identity_.sendVersion) answer["tv_version"] = identity_.tvVersion.toStdString();
    if (!pk || pk->size() != crypto::kX25519KeySize) {
      answer["ok"] = false;
      answer["error"] = "bad key";
      replier.send(400, text(answer));
      done();
      return;
    }
    const QString appVersion = b.contains("app_version") && b["app_version"].is_string()
                                   ? QString::fromStdString(b["app_version"].get<std::string>()) : QString();
    const QString minTv = b.contains("min_tv_version") && b["min_tv_version"].is_string()
                              ? QString::fromStdString(b["min_tv_version"].get<std::string>()) : QString();
    // Version refusals go out as 200 with ok false and return before key_ is touched, so an
    // earlier pairing survives them. A missing app_version counts as 0 and is refused under the
    // default minimum.
    if (below(appVersion, identity_.minAppVersion)) {
      answer["ok"] = false;
      answer["error"] = "app_version_too_low";
      replier.send(200, text(answer));
      done();
      return;
    }
    if (identity_.sendVersion && below(identity_.tvVersion, minTv)) {
      answer["ok"] = false;
      answer["error"] = "tv_version_too_low";
      replier.send(200, text(answer));
      done();
      return;
    }
    try {
      const QByteArray shared = crypto::x25519SharedSecret(private_, *pk);
      // Assigned only when both steps succeed, so a CryptoError leaves the former key in place.
      key_ = crypto::hkdfSha256(shared, tv::kHkdfSalt, tv::kHkdfInfo, tv::kKeySize);
    } catch (const crypto::CryptoError&) {
      answer["ok"] = false;
      answer["error"] = "bad key";
      replier.send(400, text(answer));
      done();
      return;
    }
    // The set covers one key only; nonces seen under the former key say nothing about the new one.
    seenNonces_.clear();
    answer["ok"] = true;
    answer["tv_id"] = identity_.tvId.toStdString();
    answer["tv_model"] = identity_.model.toStdString();
    answer["tv_os"] = identity_.os.toStdString();
    // key_ is already the new key here, so with sealing on the client must derive it before it can
    // read this answer. The refusals above go plain.
    reply(replier, 200, answer, seal);
    done();
    return;
  }

  // Every other request is sealed under the pairing key.
  const std::optional<json> inner = openRequest(record.body);
  // A request that does not open is still recorded, with sealed false and inner null.
  record.sealed = inner.has_value();
  if (inner) record.inner = *inner;
  received_.append(record);
  // Only the answer claims that the pairing is gone: key_ stays, so requests work again once the
  // fault is spent.
  if (fault == Fault::notPaired || fault == Fault::notPairedSealed) {
    reply(replier, 200, {{"ok", false}, {"error", "not paired"}}, fault == Fault::notPairedSealed);
    done();
    return;
  }
  if (path == QLatin1String(tv::kUnpairPath)) {
    // With a key held, only a request that opens under it ends the pairing; with none, the plain
    // body can still ask to stop the VPN. The answer is the same either way.
    if (!key_ || inner) {
      const json& asked = inner ? *inner : record.body;
      // Has to come before the key is reset, or the state_changed event could not be sealed and
      // sent.
      if (asked.is_object() && asked.value("disconnect_vpn", false)) setVpnState(QStringLiteral("stopped"));
      key_.reset();
      seenNonces_.clear();
    }
    replier.send(200, text({{"ok", true}}));
    done();
    return;
  }
  if (!key_) {
    replier.send(200, text({{"ok", false}, {"error", "not paired"}}));
    done();
    return;
  }
  if (!inner) {
    replier.send(200, text({{"ok", false}, {"error", "decrypt failed"}}));
    done();
    return;
  }
  if (path == QLatin1String(tv::kConnectPath)) {
    if (fault == Fault::pushRefused) {
      reply(replier, 200, {{"ok", false}, {"error", "node refused"}}, true);
      done();
      return;
    }
    const bool valid = inner->contains("id") && (*inner)["id"].is_number_integer() && inner->contains("sealed") &&
                       (*inner)["sealed"].is_object() && inner->contains("base_config") && (*inner)["base_config"].is_string();
    if (!valid) {
      reply(replier, 200, {{"ok", false}, {"error", "bad request"}}, seal);
      done();
      return;
    }
    const qint64 id = (*inner)["id"].get<qint64>();
    if (!pushedIds_.contains(id)) pushedIds_.append(id);
    const QString name = inner->contains("name") && (*inner)["name"].is_string()
                             ? QString::fromStdString((*inner)["name"].get<std::string>()) : QString();
    reply(replier, 200, {{"ok", true}}, seal);
    done();
    // Runs after the reply because a first step without delay changes the state inside this call,
    // and its event would otherwise go out ahead of the answer.
    runScript(id, name);
    return;
  }
  if (path == QLatin1String(tv::kUpgradeInfoPath)) {
    upgradeInfo_ = inner->value("versions", json::array());
    reply(replier, 200, {{"ok", true}}, seal);
    done();
    return;
  }
  if (path == QLatin1String(tv::kSyncRulesPath)) {
    ruleFiles_ = inner->value("files", json::object());
    reply(replier, 200, {{"ok", true}}, seal);
    done();
    return;
  }
  replier.send(404, text({{"error", "not found"}}));
  done();
}

// Delays add up: the default 0, 600 and 1200 fire 0, 600 and 1800 ms after the push. Steps at 0
// run inside this call, the rest on the clock.
void TvSimulator::runScript(qint64 nodeId, const QString& nodeName) {
  const int generation = ++scriptGeneration_;
  qint64 at = 0;
  for (const Step& step : script_) {
    at += step.afterMs;
    const auto apply = [this, generation, step, nodeId, nodeName] {
      // A newer push raises scriptGeneration_, so steps left over from an older one return without
      // effect.
      if (generation != scriptGeneration_) return;
      setVpnState(step.state, nodeId, step.state == QLatin1String("connected") ? nodeName : QString(), step.error);
    };
    if (at == 0)
      apply();
    else
      Clock::instance().schedule(at, this, apply);
  }
}

// All four fields are replaced, so an argument left out clears the old node, name or error.
// stateChanged is emitted even when unpaired; the socket event is not sent then.
void TvSimulator::setVpnState(const QString& state, std::optional<qint64> nodeId, const QString& nodeName, const QString& error) {
  state_ = state;
  nodeId_ = nodeId;
  nodeName_ = nodeName;
  error_ = error;
  if (key_) {
    json event = status();
    event.erase("pk");
    event["event"] = "state_changed";
    sendEvent(event);
  }
  emit stateChanged(state);
}

void TvSimulator::dropPairing() {
  // Must come before forgetKey(), since without the key the event could not be sealed.
  sendEvent({{"event", "unpaired"}});
  forgetKey();
}

void TvSimulator::forgetKey() {
  key_.reset();
  seenNonces_.clear();
}

void TvSimulator::onSocket(QWebSocket* socket) {
  socket->setParent(this);
  sockets_.append(socket);
  // sockets_ holds QPointers, which turn null once a socket is deleted, so loops over it have to
  // test each entry.
  connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
  if (key_) {
    json event = status();
    event.erase("pk");
    event["event"] = "status";
    sendEvent(event);
  }
}

int TvSimulator::socketCount() const {
  int n = 0;
  for (const auto& s : sockets_)
    if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
  return n;
}

void TvSimulator::stopListening() {
  listener_.close();
  closeSockets();
}

void TvSimulator::closeSockets() {
  for (const auto& s : sockets_)
    if (s) s->close();
  sockets_.clear();
}

void TvSimulator::sendRawFrame(const QString& frame) {
  for (const auto& s : sockets_)
    if (s && s->state() == QAbstractSocket::ConnectedState) s->sendTextMessage(frame);
}

void TvSimulator::sendFrame(const QString& frame) {
  // Remembered only here, so replayFrame repeats the last properly sealed frame and not a faulty
  // one.
  lastFrame_ = frame;
  sendRawFrame(frame);
}

void TvSimulator::sendEvent(const json& event) {
  if (!frameFaults_.isEmpty()) {
    // Each event uses up one fault, oldest first, and the fault's frame replaces the sealed one.
    // This comes before the key check, so a fault can be spent while unpaired.
    const FrameFault fault = frameFaults_.takeFirst();
    switch (fault) {
      case FrameFault::shortFrame:
        sendRawFrame(QString::fromUtf8(text({{"n", b64(crypto::randomBytes(8))}, {"d", b64(crypto::randomBytes(12))}})));
        return;
      case FrameFault::plainFrame:
        sendRawFrame(QString::fromUtf8(text(event)));
        return;
      case FrameFault::wrongKeyFrame:
        // Well formed, but sealed under a random key that is then thrown away, so the client
        // cannot open it.
        sendRawFrame(QString::fromUtf8(text(sealed(event, crypto::randomBytes(tv::kKeySize)))));
        return;
      case FrameFault::replayFrame:
        if (!lastFrame_.isEmpty()) sendRawFrame(lastFrame_);
        return;
      case FrameFault::garbageFrame:
        sendRawFrame(QStringLiteral("{not json"));
        return;
      case FrameFault::binaryFrame:
        for (const auto& s : sockets_)
          if (s) s->sendBinaryMessage(text(event));
        return;
      case FrameFault::closeSocket:
        closeSockets();
        return;
    }
  }
  if (!key_) return;
  sendFrame(QString::fromUtf8(text(sealed(event, *key_))));
}

QList<TvSimulator::Received> TvSimulator::receivedAt(const QString& path) const {
  QList<Received> out;
  for (const Received& r : received_)
    if (r.path == path) out.append(r);
  return out;
}

}  // namespace vosk::sim
