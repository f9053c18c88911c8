/*
 * Supplies the defaults behind route options, error replies and faults, and reads recorded
 * requests back. RouteReply::error takes a status or message its caller left out from the two
 * lookups keyed by error code. The fault factories change no reply themselves: they store a
 * closure in rewrite, which edits a success body after the route has run.
 */
#include "sim/provider/provider_types.h"

#include <QHash>

namespace vosk::sim {

QByteArray RecordedRequest::header(QByteArrayView name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

nlohmann::json RecordedRequest::json() const {
  // For a sealed request body holds the envelope, so the opened plaintext is preferred when there
  // is one. Empty bytes give null, and a parse failure gives a discarded value instead of an
  // exception.
  const QByteArray& bytes = plainBody.isEmpty() ? body : plainBody;
  if (bytes.isEmpty()) return nullptr;
  return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
}

RouteReply RouteReply::error(const QString& code, const QString& message, int status, std::optional<bool> terminal,
                             nlohmann::json extra) {
  RouteReply r;
  r.errorCode = code;
  r.message = message.isEmpty() ? defaultMessageFor(code) : message;
  r.status = status > 0 ? status : defaultStatusFor(code);
  r.terminal = terminal;
  // The error body starts out as the extra fields; an extra that is not an object is replaced by
  // {} so the body stays an object.
  r.body = extra.is_object() ? std::move(extra) : nlohmann::json::object();
  return r;
}

// Past the prefix test paths must match exactly: /api/v1/app/ping is sealed but unsigned, while
// /api/v1/app/ping/ falls through to sealed and signed.
RouteOptions RouteOptions::forPath(const QString& path) {
  if (!path.startsWith(QLatin1String("/api/v1/app/"))) return {false, false};
  if (path == QLatin1String("/api/v1/app/handshake/init") || path == QLatin1String("/api/v1/app/hello"))
    return {false, false};
  if (path == QLatin1String("/api/v1/app/device/register") || path == QLatin1String("/api/v1/app/ping"))
    return {true, false};
  return {true, true};
}

int defaultStatusFor(const QString& code) {
  if (code.isEmpty()) return 400;
  // These exact codes must be tested before the APP_AUTH_ prefix below, or APP_AUTH_USER_BANNED
  // would get 401 instead of 403.
  if (code == QLatin1String("APP_AUTH_SCOPE_FORBIDDEN") || code == QLatin1String("APP_AUTH_USER_BANNED") ||
      code == QLatin1String("APP_DEV_STATUS_KICKED") || code == QLatin1String("APP_DEV_STATUS_BANNED"))
    return 403;
  if (code.startsWith(QLatin1String("APP_AUTH_"))) return 401;
  if (code == QLatin1String("APP_DEV_RATE_LIMITED") || code == QLatin1String("RATE_LIMITED")) return 429;
  if (code == QLatin1String("APP_DEV_UNKNOWN") || code == QLatin1String("APP_DEV_SIG_INVALID") ||
      code == QLatin1String("APP_DEV_TIMESTAMP_SKEW") || code == QLatin1String("APP_DEV_NONCE_REPLAY") ||
      code == QLatin1String("APP_ENC_UNKNOWN_SID") || code == QLatin1String("APP_ENC_TIMESTAMP_SKEW") ||
      code == QLatin1String("APP_ENC_NONCE_REPLAY"))
    return 401;
  if (code == QLatin1String("APP_ENC_ENCRYPT_FAIL")) return 500;
  return 400;
}

QString defaultMessageFor(const QString& code) {
  static const QHash<QString, QString> messages = {
      {"APP_ENC_EMPTY_BODY", "empty request body"},
      {"APP_ENC_MALFORMED", "malformed envelope"},
      {"APP_ENC_UNKNOWN_SID", "unknown session"},
      {"APP_ENC_TIMESTAMP_SKEW", "envelope timestamp out of range"},
      {"APP_ENC_NONCE_REPLAY", "envelope nonce already used"},
      {"APP_ENC_DECRYPT_FAIL", "decrypt failed"},
      {"APP_ENC_ENCRYPT_FAIL", "encrypt failed"},
      {"APP_DEV_MISSING_HEADER", "missing device header"},
      {"APP_DEV_MALFORMED", "malformed device header"},
      {"APP_DEV_UNKNOWN", "unknown device"},
      {"APP_DEV_SIG_INVALID", "invalid device signature"},
      {"APP_DEV_TIMESTAMP_SKEW", "device timestamp out of range"},
      {"APP_DEV_NONCE_REPLAY", "device nonce already used"},
      {"APP_DEV_STATUS_KICKED", "this device was signed out"},
      {"APP_DEV_STATUS_BANNED", "this device is banned"},
      {"APP_DEV_RATE_LIMITED", "too many requests"},
      {"APP_AUTH_MISSING_TOKEN", "sign-in required"},
      {"APP_AUTH_INVALID_TOKEN", "sign-in expired"},
  };
  const auto it = messages.constFind(code);
  // A code without an entry is named in the text: RATE_LIMITED gives "request failed
  // (RATE_LIMITED)".
  return it != messages.constEnd() ? *it : QStringLiteral("request failed (%1)").arg(code);
}

Fault Fault::malformedData(nlohmann::json value, int times) {
  Fault f;
  f.times = times;
  f.rewrite = [value = std::move(value)](nlohmann::json& body) { body["data"] = value; };
  return f;
}

Fault Fault::wrongType(const std::string& key, nlohmann::json value, int times) {
  Fault f;
  f.times = times;
  f.rewrite = [key, value = std::move(value)](nlohmann::json& body) {
    // Looking the key up with find() keeps a reply without data unchanged, where operator[] would
    // create it. List elements that are not objects, and data that is a plain value, are left
    // alone.
    auto it = body.find("data");
    if (it == body.end()) return;
    if (it->is_array()) {
      for (auto& element : *it)
        if (element.is_object()) element[key] = value;
    } else if (it->is_object()) {
      (*it)[key] = value;
    }
  };
  return f;
}

}  // namespace vosk::sim
