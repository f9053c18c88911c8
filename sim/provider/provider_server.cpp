/*
 * Answers HTTP requests on loopback with a small JSON API, sealing bodies under per-session keys
 * and checking device signatures where a route asks for it. A request goes through onRequest(),
 * which records it and takes a queued fault, then process(), which opens the envelope, verifies
 * the signature, runs the handler and seals the reply. Keys for sealing come from handshake(), and
 * device secrets from registerDevice(). The routes, sessions, devices and records are shared by
 * the main listener and the extra ones. Call openDataDir() to keep state on disk, and listen()
 * before startDiscovery().
 */
#include "sim/provider/provider_server.h"


#include "app/foundation/crypto.h"
#include "sim/provider/demo_data.h"
#include "sim/provider/envelope_codec.h"
#include "sim/provider/routes/discovery_routes.h"
#include "sim/provider/test_authority.h"
#include "sim/provider/routes/route_families.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vosk::sim {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

constexpr char kHandshakePath[] = "/api/v1/app/handshake/init";
constexpr char kKeyFile[] = "server-keys.json";
constexpr char kDevicesFile[] = "devices.json";

// Takes one random byte per character, so the result has exactly n characters. Byte 40 gives 40 %
// 36 = 4, the letter 'e'. The unsigned cast matters because char may be signed, and a byte above
// 127 would then give a negative index.
QString randomAlnum(int n) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const QByteArray bytes = crypto::randomBytes(n);
  QString out;
  for (char b : bytes) out += QLatin1Char(alphabet[static_cast<unsigned char>(b) % 36]);
  return out;
}

// The replace handler turns invalid UTF-8 into the replacement character. Under the default
// handler dump() would throw, and a stray byte in a reply would end the request with an exception.
std::string dumpJson(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string dumpJson(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

QByteArray toBytes(const std::string& s) { return QByteArray::fromStdString(s); }

// Uppercase is refused, so a nonce has only one accepted spelling and the replay table can compare
// the raw bytes.
bool isLowerHex(QByteArrayView s, int length) {
  if (s.size() != length) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Accepts digits only, with no sign or spaces. The limit of 18 digits keeps the value below the
// 64-bit maximum of about 9.2e18, so the conversion cannot overflow. An empty string gives no
// value rather than zero.
std::optional<qint64> parseDecimal(QByteArrayView s) {
  if (s.isEmpty() || s.size() > 18) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  bool ok = false;
  const qint64 v = s.toByteArray().toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

// QSaveFile writes to a temporary file and renames it in commit(), so a failure leaves the old
// file as it was. The result of write() is not tested here because commit() also fails after an
// earlier write error.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, bool privateFile, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  // Permissions are narrowed before any content is written, and the rename carries them to the
  // final path.
  if (privateFile) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(bytes);
  if (!file.commit()) {
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

// A damaged file is moved aside rather than overwritten, so nothing stored is lost.
void moveAside(const QString& path) {
  // QFile::rename() refuses to replace an existing file, so the millisecond suffix is what lets
  // several damaged copies sit side by side.
  QFile::rename(path, path + QStringLiteral(".damaged-") + QString::number(QDateTime::currentMSecsSinceEpoch()));
}

// Returns nothing both for a file that cannot be opened and for one that does not parse. Any
// well-formed JSON passes, including arrays and plain values, so a caller that needs an object
// must check for it.
std::optional<json> readJsonFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

std::string str(const QString& s) { return s.toStdString(); }

}  // namespace

ProviderServer::ProviderServer(QObject* parent) : QObject(parent) {
  http_ = new HttpServer([this](const HttpRequest& request, HttpReplier replier) { onRequest(request, std::move(replier)); },
                         this);
  // An identity exists from construction on, so the server works without a data folder.
  // openDataDir() later either stores this identity or replaces it with the one on disk.
  generateSigningKey();
  registerBuiltInRoutes();
  discovery_ = std::make_unique<DiscoveryRoutes>(*this);
  RouteFamilies::install(*this);
}

ProviderServer::~ProviderServer() = default;

// ---------------------------------------------------------------------------------------------
// keys, data folder, settings

void ProviderServer::generateSigningKey() {
  const crypto::KeyPair pair = crypto::ed25519GenerateKeyPair();
  signingPrivate_ = pair.privateKey;
  signingPublic_ = pair.publicKey;
  signingKid_ = QStringLiteral("sim") + randomAlnum(3);
  label_ = QStringLiteral("vosk-sim-") + randomAlnum(13);
}

// On first use this writes the identity already in memory. Otherwise it reads the stored one, and
// assigns the members only after every check has passed, so a bad file leaves the current identity
// intact.
bool ProviderServer::loadKeyFile(QString* error) {
  const QString path = QDir(dataDir_).filePath(kKeyFile);
  if (!QFileInfo::exists(path)) {
    ordered_json j;
    j["kid"] = str(signingKid_);
    j["ed25519_seed_b64"] = crypto::base64Encode(signingPrivate_).toStdString();
    j["ed25519_pub_b64"] = crypto::base64Encode(signingPublic_).toStdString();
    j["session_key_label"] = str(label_);
    return writeFileAtomically(path, toBytes(j.dump(2)) + '\n', /*privateFile=*/true, error);
  }
  const auto j = readJsonFile(path);
  const auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
  };
  if (!j || !j->is_object()) return fail(QStringLiteral("not a JSON object"));
  // A missing or non-string entry becomes an empty string, which the length checks below then
  // reject. No separate test for presence is needed.
  const auto text = [&](const char* key) -> QString {
    const auto it = j->find(key);
    return it != j->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  const QString kid = text("kid");
  const QString label = text("session_key_label");
  const auto seed = crypto::base64Decode(text("ed25519_seed_b64").toLatin1());
  const auto isAscii = [](const QString& s) {
    // The range 0x21 to 0x7e is printable ASCII without the space.
    for (QChar c : s)
      if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    return true;
  };
  if (kid.size() != 6 || !isAscii(kid)) return fail(QStringLiteral("\"kid\" must be 6 ASCII characters"));
  if (label.size() != 22 || !isAscii(label)) return fail(QStringLiteral("\"session_key_label\" must be 22 ASCII characters"));
  if (!seed || seed->size() != crypto::kEd25519PrivateKeySize)
    return fail(QStringLiteral("\"ed25519_seed_b64\" must hold 32 bytes"));
  signingKid_ = kid;
  label_ = label;
  signingPrivate_ = *seed;
  // The public half is derived from the seed, and the stored "ed25519_pub_b64" is not read back,
  // so the two halves in memory cannot disagree.
  signingPublic_ = crypto::ed25519PublicFromPrivate(signingPrivate_);
  return true;
}

bool ProviderServer::openDataDir(const QString& dir, QString* error) {
  if (!QDir().mkpath(dir)) {
    if (error) *error = QStringLiteral("cannot create %1").arg(dir);
    return false;
  }
  // loadKeyFile() builds its path from dataDir_, so the member is set first and cleared again on
  // failure. An empty dataDir_ means that state is held in memory only.
  dataDir_ = QDir(dir).absolutePath();
  if (!loadKeyFile(error)) {
    dataDir_.clear();
    return false;
  }
  // Dropping the cached stores makes store() read them again from the new folder. References
  // returned by earlier store() calls are invalid after this. Devices are loaded next, so the
  // seeding step already sees what the folder holds.
  stores_.clear();
  loadDevices();
  DemoData::seed(*this);
  return true;
}

// Merges into an existing settings file: keys that are not set here survive, in their old order. A
// file that is unreadable or does not hold an object is replaced by one with just the keys below.
bool ProviderServer::writeSettingsFile(const QString& path, QString* error) const {
  ordered_json j = ordered_json::object();
  if (QFileInfo::exists(path)) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = file.readAll();
      ordered_json old = ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
      if (old.is_object()) j = std::move(old);
    }
  }
  j["api.base"] = str(baseUrl());
  // The quick links' icons come from this server (see ConfigRoutes), not a public service.
  j["quick_links.favicon_base"] = str(baseUrl());
  ordered_json key;
  key["kid"] = str(signingKid_);
  key["pub"] = crypto::base64Encode(signingPublic_).toStdString();
  j["handshake.keys"] = ordered_json::array({key});
  j["handshake.label"] = str(label_);
  // The flag also guards the dereference of authority_, which exists by then because
  // startDiscovery() added TLS listeners. The plain port list starts with the main port, followed
  // by the extra listeners.
  if (discoveryStarted_) {
    const QList<quint16> https = listenerPorts(true);
    QList<quint16> http = {port()};
    http += listenerPorts(false);
    discovery_->writeSettings(j, baseUrl(), https, http, authority_->certificatePem());
  }
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    if (error) *error = QStringLiteral("cannot create %1").arg(info.absolutePath());
    return false;
  }
  return writeFileAtomically(path, toBytes(j.dump(2)) + '\n', false, error);
}

// Loads a store on first use and caches it, starting from an empty object when there is no folder,
// no file or a damaged one. A file with valid JSON that is not an object is kept as it is, so
// callers check the type. The reference points into stores_ and must not be held across
// openDataDir().
json& ProviderServer::store(const QString& name) {
  auto it = stores_.find(name);
  if (it != stores_.end()) return it->second;
  json value = json::object();
  if (!dataDir_.isEmpty()) {
    const QString path = QDir(dataDir_).filePath(name + QStringLiteral(".json"));
    if (QFileInfo::exists(path)) {
      if (auto loaded = readJsonFile(path)) {
        value = std::move(*loaded);
      } else {
        qWarning("provider: %s is damaged; moved aside", qPrintable(path));
        moveAside(path);
      }
    }
  }
  return stores_.emplace(name, std::move(value)).first->second;
}

// Without a data folder there is nothing to write, and that counts as success. The devices and
// accounts stores are written with owner-only permissions.
bool ProviderServer::saveStore(const QString& name) {
  if (dataDir_.isEmpty()) return true;
  const json& value = store(name);
  QString error;
  if (!writeFileAtomically(QDir(dataDir_).filePath(name + QStringLiteral(".json")), toBytes(value.dump(2)) + '\n',
                           name == QLatin1String("devices") || name == QLatin1String("accounts"), &error)) {
    qWarning("provider: %s", qPrintable(error));
    return false;
  }
  return true;
}

// Rebuilds devices_ from the store, skipping entries that are not objects or have no secret, since
// such a device could not sign anything. The default of -1 for the previous version matches no
// request, because parseDecimal() cannot return a negative number. The last-seen time and last
// heartbeat are not stored, so they start afresh.
void ProviderServer::loadDevices() {
  devices_.clear();
  const json& list = store(QStringLiteral("devices"));
  if (!list.is_object()) return;
  for (const auto& [id, d] : list.items()) {
    if (!d.is_object()) continue;
    DeviceRecord r;
    r.deviceId = QString::fromStdString(id);
    r.secret = QString::fromStdString(d.value("secret", std::string()));
    r.secretVer = d.value("secret_ver", 1);
    r.previousSecret = QString::fromStdString(d.value("previous_secret", std::string()));
    r.previousSecretVer = d.value("previous_secret_ver", -1);
    r.status = QString::fromStdString(d.value("status", std::string("active")));
    r.registration = d.value("registration", json::object());
    r.registeredAt = d.value("registered_at", qint64(0));
    if (r.secret.isEmpty()) continue;
    devices_.insert(r.deviceId, r);
  }
}

// Rewrites the whole list from devices_, which is how a forgotten device also leaves the file. A
// failed write is logged by saveStore() and the change stays in memory.
void ProviderServer::saveDevices() {
  json& list = store(QStringLiteral("devices"));
  list = json::object();
  for (const DeviceRecord& r : std::as_const(devices_)) {
    list[str(r.deviceId)] = {{"secret", str(r.secret)},
                             {"secret_ver", r.secretVer},
                             {"previous_secret", str(r.previousSecret)},
                             {"previous_secret_ver", r.previousSecretVer},
                             {"status", str(r.status)},
                             {"registration", r.registration},
                             {"registered_at", r.registeredAt}};
  }
  saveStore(QStringLiteral("devices"));
}

// ---------------------------------------------------------------------------------------------
// listening

bool ProviderServer::listen(const QHostAddress& address, quint16 port) {
  if (!address.isLoopback()) {
    qWarning("provider: refusing to listen on %s (loopback only)", qPrintable(address.toString()));
    return false;
  }
  return http_->listen(address, port);
}

void ProviderServer::close() {
  http_->close();
  for (HttpServer* s : std::as_const(listeners_)) s->close();
}

// Made on first use and then kept, so the TLS listeners and the certificate written to the
// settings belong to the same authority.
const TestAuthority& ProviderServer::authority() {
  if (!authority_) authority_ = std::make_unique<TestAuthority>(TestAuthority::make());
  return *authority_;
}

// Port 0 lets the system pick a free port. A bound port is never 0, so 0 is free to mean failure.
quint16 ProviderServer::addListener(bool tls) {
  auto* server =
      new HttpServer([this](const HttpRequest& request, HttpReplier replier) { onRequest(request, std::move(replier)); }, this);
  if (tls) server->setTlsConfiguration(authority().serverConfiguration());
  if (!server->listen(QHostAddress::LocalHost, 0)) {
    delete server;
    return 0;
  }
  listeners_.append(server);
  return server->port();
}

QList<quint16> ProviderServer::listenerPorts(bool tls) const {
  QList<quint16> out;
  for (const HttpServer* s : listeners_)
    if (s->isTls() == tls) out << s->port();
  return out;
}

// The main listener has to be up first, because its port goes into the discovery settings. The
// flag is set last, so writeSettingsFile() leaves the discovery keys out until three TLS
// listeners, one plain listener and the DNS side are all running. A call after success does
// nothing.
bool ProviderServer::startDiscovery() {
  if (discoveryStarted_) return true;
  if (!http_->isListening()) return false;
  for (int i = 0; i < 3; ++i)
    if (!addListener(true)) return false;
  if (!addListener(false)) return false;
  if (!discovery_->dns().listen()) return false;
  discoveryStarted_ = true;
  return true;
}

quint16 ProviderServer::port() const { return http_->port(); }

QString ProviderServer::baseUrl() const {
  const QHostAddress a = http_->address();
  const QString host = a.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(a.toString())
                                                                     : a.toString();
  return QStringLiteral("http://%1:%2").arg(host).arg(http_->port());
}

qint64 ProviderServer::nowSec() const { return clock().nowMs() / 1000; }

// ---------------------------------------------------------------------------------------------
// routes, faults, records

void ProviderServer::route(const QString& path, RouteHandler handler, std::optional<RouteOptions> options) {
  routes_.insert(path, Route{std::move(handler), options.value_or(RouteOptions::forPath(path))});
}

// Faults for a path queue up in the order they were added. A positive count is used up one request
// at a time, zero adds nothing, and a negative count stays in force until clearFaults().
void ProviderServer::injectFault(const QString& path, Fault fault) {
  if (fault.times == 0) return;
  faults_[path].append(std::move(fault));
}

void ProviderServer::clearFaults() { faults_.clear(); }

// Hands out a copy, because the queue entry may be removed in the same call. With a fault for two
// requests followed by one for a single request, requests 1 and 2 get the first, request 3 gets
// the second and request 4 gets a default Fault. A negative count at the front is not used up, so
// it hides whatever is queued behind it.
ProviderServer::Fault ProviderServer::takeFault(const QString& path) {
  auto it = faults_.find(path);
  if (it == faults_.end() || it->isEmpty()) return {};
  Fault& front = it->first();
  Fault out = front;
  if (front.times > 0 && --front.times == 0) it->removeFirst();
  if (it->isEmpty()) faults_.erase(it);
  return out;
}

// Returns copies, so the result is a snapshot. A request whose reply is still delayed appears with
// its status not yet filled in.
QList<RecordedRequest> ProviderServer::requests() const {
  QList<RecordedRequest> out;
  out.reserve(records_.size());
  for (const auto& r : records_) out.append(*r);
  return out;
}

QList<RecordedRequest> ProviderServer::requestsTo(const QString& path) const {
  QList<RecordedRequest> out;
  for (const auto& r : records_)
    if (r->path == path) out.append(*r);
  return out;
}

int ProviderServer::countRequests(const QString& path) const {
  int n = 0;
  for (const auto& r : records_) n += r->path == path ? 1 : 0;
  return n;
}

// A request still in progress holds its own pointer to its record, so it can go on filling that in
// after the list is emptied.
void ProviderServer::clearRequests() { records_.clear(); }

// ---------------------------------------------------------------------------------------------
// sessions and devices

ProviderServer::Session* ProviderServer::liveSession(const QString& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  if (it->expiresAt <= nowSec()) {
    sessions_.erase(it);
    return nullptr;
  }
  return &*it;
}

void ProviderServer::expireAllSessions() { sessions_.clear(); }
void ProviderServer::expireSession(const QString& sessionId) { sessions_.remove(sessionId); }

QList<DeviceRecord> ProviderServer::devices() const { return devices_.values(); }

std::optional<DeviceRecord> ProviderServer::device(const QString& deviceId) const {
  const auto it = devices_.constFind(deviceId);
  if (it == devices_.constEnd()) return std::nullopt;
  return *it;
}

// The nonces go along with the record. Later requests signed for this id fail with APP_DEV_UNKNOWN
// until the device registers again, which gives it a new id.
void ProviderServer::forgetDevice(const QString& deviceId) {
  devices_.remove(deviceId);
  deviceNonces_.remove(deviceId);
  saveDevices();
}

void ProviderServer::forgetAllDevices() {
  devices_.clear();
  deviceNonces_.clear();
  saveDevices();
}

// Puts the device in the position of having missed a secret change. From version 3 the server
// moves to 4 and keeps 3 as the previous one, so ordinary requests signed with 3 fail with
// APP_DEV_SIG_INVALID while a refresh signed with 3 still works.
void ProviderServer::invalidateDeviceSecret(const QString& deviceId) {
  auto it = devices_.find(deviceId);
  if (it == devices_.end()) return;
  it->previousSecret = it->secret;
  it->previousSecretVer = it->secretVer;
  it->secret = newSecret();
  it->secretVer += 1;
  saveDevices();
}

// verifySignature() refuses "kicked" and "banned"; any other text behaves like an active device.
void ProviderServer::setDeviceStatus(const QString& deviceId, const QString& status) {
  auto it = devices_.find(deviceId);
  if (it == devices_.end()) return;
  it->status = status;
  saveDevices();
}

// The text itself is the secret: verifySignature() uses its characters as the HMAC key and does
// not decode them back to 32 bytes.
QString ProviderServer::newSecret() const { return QString::fromLatin1(crypto::base64UrlEncode(crypto::randomBytes(32))); }

// Call this only after the timestamp has passed the skew check. Entries older than twice the
// allowed skew can go, because a message that old is refused for its timestamp anyway. With a skew
// of 300 at time 10000, entries before 9400 are dropped, while anything before 9700 already fails
// the skew check.
void ProviderServer::remember(NonceTable& table, const QByteArray& nonce, qint64 ts) const {
  if (table.seen.size() >= table.pruneAt) {
    const qint64 oldest = nowSec() - 2 * maxSkewSec_;
    for (auto it = table.seen.begin(); it != table.seen.end();)
      it = it.value() < oldest ? table.seen.erase(it) : std::next(it);
    // Amortised: the next sweep waits until the table has doubled again.
    table.pruneAt = std::max<qsizetype>(1024, 2 * table.seen.size());
  }
  table.seen.insert(nonce, ts);
}

// ---------------------------------------------------------------------------------------------
// the request pipeline

void ProviderServer::spoilData(json& body, const Fault& fault) {
  if (!body.is_object()) return;
  if (fault.kind == Fault::Kind::malformedData) body["data"] = "<malformed>";
  const auto data = body.find("data");
  if (data == body.end() || !data->is_object() || !fault.dataPatch.is_object()) return;
  for (const auto& [key, value] : fault.dataPatch.items()) (*data)[key] = value;
}

void ProviderServer::onRequest(const HttpRequest& request, HttpReplier replier) {
  auto record = std::make_shared<RecordedRequest>();
  record->method = QString::fromLatin1(request.method);
  record->path = request.path;
  record->query = request.query;
  record->headers = request.headers;
  record->body = request.body;
  // Recorded before anything can go wrong, so dropped connections and unknown paths are counted
  // too.
  records_.append(record);

  // The fault is taken on arrival, not after the delay, so requests that overlap get their faults
  // in arrival order.
  const Fault fault = takeFault(request.path);
  if (fault.delayMs > 0) {
    // The request and replier are captured by value because the references end when this function
    // returns, before the delayed call runs.
    clock().schedule(fault.delayMs, this, [this, request, replier, fault, record] {
      process(request, replier, fault, record);
    });
    return;
  }
  process(request, replier, fault, record);
}

void ProviderServer::process(const HttpRequest& request, const HttpReplier& replier, const Fault& fault,
                             const std::shared_ptr<RecordedRequest>& record) {
  if (!replier.connected()) return;  // the client went away during a delay
  // The status goes into the record before the signal is emitted, so a slot on requestFinished can
  // already read it there.
  const auto send = [&](int status, const QByteArray& body, const QByteArray& type = "application/json") {
    record->status = status;
    HttpResponse response;
    response.status = status;
    response.contentType = type;
    response.body = body;
    replier.send(response);
    emit requestFinished(request.path, status);
  };
  // An error body, sealed under the request's session when there is one and sealing is wanted.
  const auto sendError = [&](const RouteReply& error, const RouteContext* sealCtx) {
    record->errorCode = error.errorCode;
    ordered_json body = ordered_json::object();
    if (!error.errorCode.isEmpty()) body["error_code"] = str(error.errorCode);
    body["message"] = str(error.message.isEmpty() ? QString::fromLatin1(HttpResponse::reasonPhrase(error.status))
                                                  : error.message);
    if (error.terminal) body["terminal"] = *error.terminal;
    // Extra fields come last and may override the code, message or terminal flag set above.
    for (const auto& [k, v] : error.body.items()) body[k] = v;
    // An error must not look like success to the client, so a 2xx status turns into 400: 200
    // becomes 400, while 403 stays 403.
    const int status = error.status >= 200 && error.status <= 299 ? 400 : error.status;
    // The session is looked up again by id because it may have ended since the envelope was
    // opened. In that case the error goes out in plain form.
    Session* session = sealCtx ? liveSession(sealCtx->sessionId) : nullptr;
    if (session && sealErrors_) {
      const auto sealed = EnvelopeCodec::seal(session->id, session->key, nowSec(), sealCtx->path,
                                              sealCtx->canonicalQuery, toBytes(dumpJson(body)));
      send(status, toBytes(dumpJson(sealed)));
    } else {
      send(status, toBytes(dumpJson(body)));
    }
  };
  // A fault that only delays, patches or rewrites is not an error, and the route still runs.
  const bool injectedError = !fault.errorCode.isEmpty() || fault.httpStatus > 0;
  // With only a status set, the reply is a bare HTTP error without a code. With a code, the status
  // is passed along with it, and omitTerminal leaves the terminal value unset.
  const auto injected = [&]() {
    RouteReply r;
    if (fault.errorCode.isEmpty()) {
      r.status = fault.httpStatus;
      r.message = fault.message;
    } else {
      std::optional<bool> terminal;
      if (!fault.omitTerminal) terminal = fault.terminal;
      r = RouteReply::error(fault.errorCode, fault.message, fault.httpStatus, terminal);
    }
    if (fault.extra.is_object()) r.body = fault.extra;
    return r;
  };

  // The connection is cut without a response, and 0 in the signal stands for no HTTP status.
  if (fault.kind == Fault::Kind::drop) {
    replier.cut();
    emit requestFinished(request.path, 0);
    return;
  }
  // The status defaults to 200, so the client meets a successful response whose body is not JSON.
  if (fault.kind == Fault::Kind::nonJson) {
    send(fault.httpStatus > 0 ? fault.httpStatus : 200, "<html><body>502 upstream hiccup</body></html>",
         "text/html; charset=utf-8");
    return;
  }
  // Raw routes build the whole response themselves and are looked up before the POST check, so
  // they see other methods too. Delay, drop, non-JSON and error faults reach them; patches,
  // rewrites and envelope faults do not.
  if (const auto raw = rawRoutes_.constFind(request.path); raw != rawRoutes_.constEnd()) {
    if (injectedError) {
      sendError(injected(), nullptr);
      return;
    }
    HttpResponse response = (*raw)(request);
    record->status = response.status;
    replier.send(response);
    emit requestFinished(request.path, response.status);
    return;
  }
  // verifySignature() starts its signed text with a fixed "POST", which relies on this check.
  if (request.method != "POST") {
    sendError(RouteReply::error({}, QStringLiteral("method not allowed"), 405), nullptr);
    return;
  }
  const auto routeIt = routes_.constFind(request.path);
  if (routeIt == routes_.constEnd()) {
    sendError(RouteReply::error({}, QStringLiteral("no such endpoint"), 404), nullptr);
    return;
  }
  const Route route = *routeIt;  // a handler may change the table

  RouteContext ctx;
  ctx.path = request.path;
  ctx.query = request.query;
  ctx.canonicalQuery = EnvelopeCodec::canonicalQuery(request.query);
  // The context borrows the request and the fault, so a handler must not keep it, or these
  // pointers, beyond its own call.
  ctx.http = &request;
  ctx.nowSec = nowSec();
  ctx.fault = &fault;

  if (route.options.sealed) {
    // The envelope is opened even when an error is about to be injected, because the session it
    // yields is needed to seal that error and the record should show the plaintext. Here an
    // injected error wins over a failed open.
    const QString code = openEnvelope(request, ctx, *record);
    const bool opened = code.isEmpty();
    if (injectedError) {
      const RouteReply r = injected();
      // For example, an injected APP_DEV_UNKNOWN may be sealed, but an APP_ENC_ code or a bare 503
      // goes out in plain form, as does everything under plainEnvelope.
      const bool sealable = opened && !r.errorCode.startsWith(QLatin1String("APP_ENC_")) &&
                            !r.errorCode.isEmpty() && fault.kind != Fault::Kind::plainEnvelope;
      sendError(r, sealable ? &ctx : nullptr);
      return;
    }
    if (!opened) {
      sendError(RouteReply::error(code), nullptr);
      return;
    }
    if (route.options.deviceSigned) {
      // Only refresh accepts the previous secret; on other paths a signature made with it is
      // refused.
      const bool isRefresh = request.path == QLatin1String("/api/v1/app/device/refresh");
      const QString sigCode = verifySignature(request, ctx, isRefresh);
      if (!sigCode.isEmpty()) {
        const bool terminal = sigCode == QLatin1String("APP_DEV_STATUS_KICKED") ||
                              sigCode == QLatin1String("APP_DEV_STATUS_BANNED");
        sendError(RouteReply::error(sigCode, {}, 0, terminal ? std::optional<bool>(true) : std::nullopt), &ctx);
        return;
      }
      // Set only after the signature holds, so the record does not name a device on the strength
      // of its header alone.
      record->deviceId = ctx.device->deviceId;
    }
  } else {
    ctx.plainBytes = request.body;
    // An empty or blank body counts as an empty object, so handlers can look up keys without
    // testing for null.
    if (request.body.trimmed().isEmpty()) {
      ctx.body = json::object();
    } else {
      ctx.body = json::parse(request.body.begin(), request.body.end(), nullptr, false);
      if (ctx.body.is_discarded() || !ctx.body.is_object()) {
        sendError(RouteReply::error(QStringLiteral("APP_ENC_MALFORMED"), QStringLiteral("request body must be a JSON object")),
                  nullptr);
        return;
      }
    }
    // On unsealed routes the body check comes first, so a malformed body gets APP_ENC_MALFORMED
    // even when an error is queued.
    if (injectedError) {
      sendError(injected(), nullptr);
      return;
    }
  }

  RouteReply reply;
  // A handler may throw, for instance when a JSON value has an unexpected type. Catching it here
  // turns that into a 500 reply instead of letting it escape into the event loop.
  try {
    reply = route.handler(ctx);
  } catch (const std::exception& e) {
    qWarning("provider: route %s threw: %s", qPrintable(request.path), e.what());
    reply = RouteReply::error({}, QStringLiteral("internal error"), 500);
  }
  if (reply.isError()) {
    sendError(reply, route.options.sealed ? &ctx : nullptr);
    return;
  }
  // Both changes happen before sealing, so the client can open the envelope normally and then
  // finds altered content. The rewrite runs second and sees the patched body.
  spoilData(reply.body, fault);
  if (fault.rewrite) fault.rewrite(reply.body);
  const QByteArray plain = toBytes(dumpJson(reply.body));
  if (!route.options.sealed || fault.kind == Fault::Kind::plainEnvelope) {
    send(reply.status, plain);
    return;
  }
  Session* session = liveSession(ctx.sessionId);
  if (!session) {  // expired while the route ran (a test moved the clock)
    sendError(RouteReply::error(QStringLiteral("APP_ENC_ENCRYPT_FAIL")), nullptr);
    return;
  }
  // The envelope is still sealed with the real key but carries a random id of the same form as
  // those handshake() issues, so only the id is wrong.
  const QString sid = fault.kind == Fault::Kind::wrongSessionId
                          ? QString::fromLatin1(crypto::base64UrlEncode(crypto::randomBytes(16)))
                          : session->id;
  ordered_json envelope = EnvelopeCodec::seal(sid, session->key, nowSec(), ctx.path, ctx.canonicalQuery, plain);
  if (fault.kind == Fault::Kind::corruptEnvelope) {
    // The damage is done to the decoded bytes, so "c" stays valid base64. XOR with a non-zero
    // value changes the byte whatever it was: 0x10 becomes 0x4a. An empty value gets one byte
    // first, so there is something to change.
    QByteArray c = *crypto::base64Decode(QByteArray::fromStdString(envelope["c"].get<std::string>()));
    if (c.isEmpty()) c = QByteArray(1, '\0');
    c[0] = char(c[0] ^ 0x5a);
    envelope["c"] = crypto::base64Encode(c).toStdString();
  }
  send(reply.status, toBytes(dumpJson(envelope)));
}

// Returns an empty string on success and an error code otherwise. Besides the code, it fills the
// session id, plaintext and parsed body of the context.
QString ProviderServer::openEnvelope(const HttpRequest& request, RouteContext& ctx, RecordedRequest& record) {
  auto parsed = EnvelopeCodec::parse(request.body);
  if (auto* code = std::get_if<QString>(&parsed)) return *code;
  const auto& env = std::get<EnvelopeCodec::Parsed>(parsed);
  Session* session = liveSession(env.sid);
  if (!session) return QStringLiteral("APP_ENC_UNKNOWN_SID");
  const qint64 now = nowSec();
  // The limit applies in both directions and is inclusive: with a skew of 300, a timestamp 300
  // seconds off passes and 301 fails.
  if (std::llabs(now - env.ts) > maxSkewSec_) return QStringLiteral("APP_ENC_TIMESTAMP_SKEW");
  if (session->nonces.seen.contains(env.nonceText)) return QStringLiteral("APP_ENC_NONCE_REPLAY");
  const auto plain = EnvelopeCodec::open(env, session->key, ctx.path, ctx.canonicalQuery);
  if (!plain) return QStringLiteral("APP_ENC_DECRYPT_FAIL");
  // The nonce is stored only once decryption has succeeded, so a message that cannot be decrypted
  // does not use one up. Plaintext that later proves not to be an object has used its nonce.
  remember(session->nonces, env.nonceText, env.ts);

  ctx.sessionId = session->id;
  record.sessionId = session->id;
  record.plainBody = *plain;
  ctx.plainBytes = *plain;
  // Strict: the plaintext must be UTF-8 JSON holding an object.
  ctx.body = json::parse(plain->begin(), plain->end(), nullptr, false);
  if (ctx.body.is_discarded() || !ctx.body.is_object()) return QStringLiteral("APP_ENC_MALFORMED");
  return {};
}

// Returns an empty string on success, with ctx.device set, and an error code otherwise. It needs
// the plaintext, canonical query and time in the context, so on sealed routes openEnvelope() has
// to run first.
QString ProviderServer::verifySignature(const HttpRequest& request, RouteContext& ctx, bool acceptPrevious) {
  const QByteArray id = request.header("X-Device-Id");
  const QByteArray sig = request.header("X-Device-Sig");
  const QByteArray nonce = request.header("X-Device-Nonce");
  const QByteArray ts = request.header("X-Device-Timestamp");
  const QByteArray ver = request.header("X-Device-SecretVer");
  if (id.isEmpty() || sig.isEmpty() || nonce.isEmpty() || ts.isEmpty() || ver.isEmpty())
    return QStringLiteral("APP_DEV_MISSING_HEADER");
  const auto tsValue = parseDecimal(ts);
  const auto verValue = parseDecimal(ver);
  // 64 hex digits are the 32 bytes of an HMAC-SHA256, and 32 digits are a 16-byte nonce. Lower
  // case is required because the expected value from toHex() is lower case and is compared byte
  // for byte.
  if (!isLowerHex(sig, 64) || !isLowerHex(nonce, 32) || !tsValue || !verValue)
    return QStringLiteral("APP_DEV_MALFORMED");

  const auto it = devices_.find(QString::fromUtf8(id));
  if (it == devices_.end()) return QStringLiteral("APP_DEV_UNKNOWN");
  DeviceRecord& device = *it;
  if (std::llabs(ctx.nowSec - *tsValue) > maxSkewSec_) return QStringLiteral("APP_DEV_TIMESTAMP_SKEW");
  // This creates the nonce table on a device's first request. It comes after the device lookup, so
  // unknown ids do not add tables.
  auto& seen = deviceNonces_[device.deviceId];
  if (seen.seen.contains(nonce)) return QStringLiteral("APP_DEV_NONCE_REPLAY");

  QString secret;
  if (*verValue == device.secretVer) secret = device.secret;
  else if (acceptPrevious && *verValue == device.previousSecretVer) secret = device.previousSecret;
  // Catches both a version that matches nothing and a previous secret that is empty, so no
  // signature is ever checked against an empty key.
  if (secret.isEmpty()) return QStringLiteral("APP_DEV_SIG_INVALID");

  // The body hash covers the plaintext exactly as it arrived, never a re-encoding of it.
  QByteArray signing = "POST\n";
  signing += ctx.path.toUtf8() + '\n';
  signing += ctx.canonicalQuery.toUtf8() + '\n';
  signing += crypto::sha256(ctx.plainBytes).toHex() + '\n';
  // The timestamp and version enter as the header text, not as parsed numbers: a version sent as
  // "007" is signed as "007". There is no line break after the version, and adding one would make
  // every signature fail.
  signing += ts + '\n';
  signing += nonce + '\n';
  signing += ver;
  const QByteArray expected = crypto::hmacSha256(secret.toUtf8(), signing).toHex();
  if (!crypto::constantTimeEquals(expected, sig)) return QStringLiteral("APP_DEV_SIG_INVALID");

  // The nonce is used up even if the status check below refuses the device. Status is checked
  // after the signature, so a caller without the secret cannot learn it.
  remember(seen, nonce, *tsValue);
  if (device.status == QLatin1String("kicked")) return QStringLiteral("APP_DEV_STATUS_KICKED");
  if (device.status == QLatin1String("banned")) return QStringLiteral("APP_DEV_STATUS_BANNED");
  device.lastSeenAt = ctx.nowSec;
  // Points straight into devices_, so handlers change the stored record through it. It stays
  // usable only while the table gains or loses no entries.
  ctx.device = &device;
  return {};
}

// ---------------------------------------------------------------------------------------------
// built-in routes

void ProviderServer::registerBuiltInRoutes() {
  route(QString::fromLatin1(kHandshakePath), [this](RouteContext& ctx) { return handshake(ctx); });
  route(QStringLiteral("/api/v1/app/hello"), [](RouteContext&) { return RouteReply::object({{"hello", true}}); });
  route(QStringLiteral("/api/v1/app/ping"), [](RouteContext&) { return RouteReply::data("pong"); });
  route(QStringLiteral("/api/v1/app/device/register"), [this](RouteContext& ctx) { return registerDevice(ctx); });
  route(QStringLiteral("/api/v1/app/device/refresh"), [this](RouteContext& ctx) { return refreshSecret(ctx); });
  route(QStringLiteral("/api/v1/app/device/heartbeat"), [this](RouteContext& ctx) { return heartbeat(ctx); });
  route(QStringLiteral("/api/v1/app/device/connection"), [this](RouteContext& ctx) { return connectionReport(ctx); });
  route(QStringLiteral("/api/v1/app/device/logout"), [this](RouteContext& ctx) { return logout(ctx); });
}

RouteReply ProviderServer::handshake(RouteContext& ctx) {
  const json& body = ctx.body;
  const auto pubIt = body.find("client_pub_b64");
  const auto kidsIt = body.find("sig_kids");
  if (pubIt == body.end() || !pubIt->is_string())
    return RouteReply::error(QStringLiteral("APP_ENC_MALFORMED"), QStringLiteral("client_pub_b64 is required"));
  if (kidsIt == body.end() || !kidsIt->is_array())
    return RouteReply::error(QStringLiteral("APP_ENC_MALFORMED"), QStringLiteral("sig_kids must be a list"));
  const auto clientPub = crypto::base64Decode(QByteArray::fromStdString(pubIt->get<std::string>()));
  if (!clientPub || clientPub->size() != crypto::kX25519KeySize)
    return RouteReply::error(QStringLiteral("APP_ENC_MALFORMED"), QStringLiteral("client_pub_b64 must hold 32 bytes"));

  // A new key pair for each handshake; its private half is gone when this function returns, and
  // only the derived session key is kept.
  const crypto::KeyPair ephemeral = crypto::x25519GenerateKeyPair();
  QByteArray shared;
  try {
    shared = crypto::x25519SharedSecret(ephemeral.privateKey, *clientPub);
  } catch (const crypto::CryptoError&) {  // a low-order point: no usable secret
    return RouteReply::error(QStringLiteral("APP_ENC_MALFORMED"), QStringLiteral("unusable client key"));
  }
  Session session;
  session.id = QString::fromLatin1(crypto::base64UrlEncode(crypto::randomBytes(16)));
  // The session id and the label both feed the derivation, so a client with a different label ends
  // up with a different key and its envelopes do not open.
  session.key = crypto::hkdfSha256(shared, session.id.toUtf8(), label_.toUtf8(), 32);
  crypto::wipe(shared);
  session.expiresAt = ctx.nowSec + sessionLifetimeSec_;
  sessions_.insert(session.id, session);

  const QByteArray serverPub = crypto::base64Encode(ephemeral.publicKey);
  json reply = {{"session_id", str(session.id)},
                {"server_pub_b64", serverPub.toStdString()},
                {"kid", "sk-" + crypto::randomBytes(4).toHex().toStdString()},
                {"expires_at", session.expiresAt}};
  // Two faults act on the signature here: plainEnvelope leaves "sig" and "sig_kid" out, and
  // corruptEnvelope flips one bit so that verification fails.
  const Fault::Kind kind = ctx.fault ? ctx.fault->kind : Fault::Kind::none;
  if (kind != Fault::Kind::plainEnvelope) {
    // The signature covers the base64 text of the server key, a dot and the session id, not the
    // raw key bytes. It ties the key to this session, and the client must verify it over the same
    // text.
    QByteArray signature = crypto::ed25519Sign(signingPrivate_, serverPub + '.' + session.id.toUtf8());
    if (kind == Fault::Kind::corruptEnvelope) signature[0] = char(signature[0] ^ 0x01);
    reply["sig"] = crypto::base64Encode(signature).toStdString();
    reply["sig_kid"] = str(signingKid_);
  }
  return RouteReply::object(std::move(reply));
}

// Each call makes a new device, even for an identical body. Only "platform" is checked; the whole
// body is kept as the registration.
RouteReply ProviderServer::registerDevice(RouteContext& ctx) {
  const auto platform = ctx.body.find("platform");
  if (platform == ctx.body.end() || !platform->is_string() || platform->get<std::string>().empty())
    return RouteReply::error(QStringLiteral("APP_DEV_MALFORMED"), QStringLiteral("platform is required"));
  DeviceRecord r;
  r.deviceId = QStringLiteral("dev_") + QString::fromLatin1(crypto::randomBytes(12).toHex());
  r.secret = newSecret();
  r.secretVer = 1;
  r.registration = ctx.body;
  r.registeredAt = ctx.nowSec;
  r.lastSeenAt = ctx.nowSec;
  devices_.insert(r.deviceId, r);
  saveDevices();
  return RouteReply::object({{"device_id", str(r.deviceId)}, {"device_secret", str(r.secret)}, {"secret_ver", r.secretVer}});
}

RouteReply ProviderServer::refreshSecret(RouteContext& ctx) {
  DeviceRecord& d = *ctx.device;
  // The secret that signed this refresh stays good for another refresh, so a reply lost on the
  // way cannot lock the device out; ordinary requests need the new one.
  const int usedVer = int(parseDecimal(ctx.header("X-Device-SecretVer")).value_or(d.secretVer));
  const QString usedSecret = usedVer == d.secretVer ? d.secret : d.previousSecret;
  // Version 3 refreshing with 3 makes 4 current and 3 previous. If that reply is lost, the client
  // signs with 3 again: the next version is max(4, 3) + 1 = 5, 3 remains the previous one, and the
  // undelivered 4 is dropped.
  const int nextVer = std::max(d.secretVer, usedVer) + 1;
  d.previousSecret = usedSecret;
  d.previousSecretVer = usedVer;
  d.secret = newSecret();
  d.secretVer = nextVer;
  const json reply = {{"device_id", str(d.deviceId)}, {"device_secret", str(d.secret)}, {"secret_ver", d.secretVer}};
  saveDevices();
  return RouteReply::object(reply);
}

// Each heartbeat replaces the last one and is held in memory only. The override appears in the
// reply just when one is set.
RouteReply ProviderServer::heartbeat(RouteContext& ctx) {
  ctx.device->lastHeartbeat = ctx.body;
  json reply = json::object();
  if (countryOverride_) reply["country_override"] = str(*countryOverride_);
  return RouteReply::object(std::move(reply));
}

RouteReply ProviderServer::connectionReport(RouteContext& ctx) {
  json report = ctx.body;
  // The device id is added to a copy, so a stored report shows which device sent it.
  report["_device_id"] = str(ctx.device->deviceId);
  connectionReports_.append(report);
  return RouteReply::data(true);
}

// Counts the call and changes nothing else: the device stays registered, and its secret and
// session go on working.
RouteReply ProviderServer::logout(RouteContext& ctx) {
  ++logoutCount_;
  return RouteReply::data(true);
}

}  // namespace vosk::sim
