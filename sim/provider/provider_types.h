#pragma once
// Records shared by the provider stand-in and the routes that later features add to it.
#include "sim/provider/http_message.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <functional>
#include <optional>

namespace vosk::sim {

// A fault a test arms for one path. The first `times` requests to that path get it (a negative
// count arms it until clearFaults()). Faults are applied in this order: the delay, then
// `drop` / `nonJson`, then an error reply (errorCode or httpStatus), then the way the success
// reply is wrapped (plainEnvelope, corruptEnvelope, wrongSessionId). A request that gets a
// drop, non-JSON or error fault never reaches its route.
struct Fault {
  int delayMs = 0;  // on the server's clock, before anything else
  QString errorCode;  // reply with this error_code instead of running the route
  int httpStatus = 0;  // status of the error reply (0: the code's usual status; alone: a bare error)
  enum class Kind {
    none,
    plainEnvelope,    // sealed route: the reply is sent as plain JSON; handshake: unsigned reply
    corruptEnvelope,  // sealed route: one ciphertext byte flipped; handshake: signature spoiled
    wrongSessionId,   // sealed route: sealed under another session id
    drop,             // the connection breaks before a whole reply went out
    nonJson,          // the reply body is not JSON (status httpStatus, or 200)
    malformedData,    // a successful reply's `data` is replaced by a text
  } kind = Kind::none;
  int times = 1;
  bool terminal = false;  // the `terminal` flag of the error reply
  // Beyond the basics: leave `terminal` out of the error body, a custom message, and extra
  // fields merged into the error body (for example "errors" or "data").
  bool omitTerminal = false;
  QString message;
  nlohmann::json extra = nlohmann::json::object();
  // Rewrites a success reply's body before it is sent (after the route ran): a malformed
  // `data`, a field of the wrong type, a missing key.
  std::function<void(nlohmann::json& body)> rewrite;

  // The reply's `data` replaced by value (a text where an object or list belongs, null, ...).
  static Fault malformedData(nlohmann::json value = "not the expected shape", int times = 1);
  // The member key of `data` (of every element when `data` is a list) set to value.
  static Fault wrongType(const std::string& key, nlohmann::json value, int times = 1);
  // Wrong-type fields: each member replaces the same key of a successful reply's `data` object
  // (for example {"email": 5}).
  nlohmann::json dataPatch = nlohmann::json::object();
};

// One request as the server received it, for test assertions.
struct RecordedRequest {
  QString method;
  QString path;
  QByteArray query;         // as received
  HttpHeaders headers;      // as received
  QByteArray body;          // raw bytes as received (the envelope for sealed routes)
  QByteArray plainBody;     // the opened plaintext bytes of a sealed request, empty otherwise
  int status = 0;           // status of the reply (0: none sent, e.g. dropped)
  QString errorCode;        // error_code of the reply, when it was an error
  QString sessionId;        // session of a sealed request that could be opened
  QString deviceId;         // device of a signed request whose signature held

  QByteArray header(QByteArrayView name) const;
  // The opened plaintext (or the raw body of a plain route) as JSON; null when not JSON.
  nlohmann::json json() const;
};

struct DeviceRecord {
  QString deviceId;
  QString secret;
  int secretVer = 1;
  QString previousSecret;  // still accepted by the secret refresh only
  int previousSecretVer = -1;
  QString status = "active";  // "active", "kicked" or "banned"
  nlohmann::json registration = nlohmann::json::object();  // the plain registration body
  nlohmann::json lastHeartbeat;  // null until the first heartbeat
  qint64 registeredAt = 0;
  qint64 lastSeenAt = 0;
};

// What a route sees of a request. The envelope and the device signature were checked before
// the route runs (as far as its options ask for them).
struct RouteContext {
  QString path;
  QByteArray query;           // as received
  QString canonicalQuery;
  const HttpRequest* http = nullptr;  // headers, raw body
  nlohmann::json body;        // decoded request JSON (the opened plaintext when sealed); {} when empty
  QByteArray plainBytes;      // the bytes `body` was decoded from
  QString sessionId;          // sealed routes
  DeviceRecord* device = nullptr;  // signed routes: the device whose signature held
  qint64 nowSec = 0;
  const Fault* fault = nullptr;  // the fault armed for this request, if any

  QByteArray header(QByteArrayView name) const { return http ? http->header(name) : QByteArray(); }
  QString authorization() const { return QString::fromUtf8(header("Authorization")); }
};

// What a route answers: a whole reply object, or an error that the server turns into
// {"error_code", "message", "terminal"} (sealed when the request was).
struct RouteReply {
  int status = 200;
  nlohmann::json body = nlohmann::json::object();
  QString errorCode;
  QString message;
  std::optional<bool> terminal;

  bool isError() const { return !errorCode.isEmpty() || status < 200 || status > 299; }

  static RouteReply object(nlohmann::json body) { return RouteReply{200, std::move(body), {}, {}, {}}; }
  static RouteReply data(nlohmann::json value) { return object(nlohmann::json{{"data", std::move(value)}}); }
  // status 0: the usual status of the code.
  static RouteReply error(const QString& code, const QString& message = {}, int status = 0,
                          std::optional<bool> terminal = std::nullopt,
                          nlohmann::json extra = nlohmann::json::object());
};

using RouteHandler = std::function<RouteReply(RouteContext&)>;

struct RouteOptions {
  bool sealed = true;        // the request must be a sealed envelope; the reply is sealed
  bool deviceSigned = true;  // the request must carry a valid device signature

  // The protocol's rule for a path: handshake and hello are plain; register and ping are sealed
  // but unsigned; every other path under /api/v1/app/ is sealed and signed; the rest is plain.
  static RouteOptions forPath(const QString& path);
};

// The usual HTTP status of an error code.
int defaultStatusFor(const QString& errorCode);
// The message the server sends with an error code when the route gave none.
QString defaultMessageFor(const QString& errorCode);

}  // namespace vosk::sim
