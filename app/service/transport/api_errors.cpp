/*
 * Decides what text a user sees for a failure. messageOf takes any caught error and finds the
 * ApiException in it, either directly or as the cause of a TransportError; serverMessage then
 * chooses between the server's own words and a fixed text. messageKeyFor and isAuthCode stand
 * apart from that path and look only at the error code.
 */
#include "app/service/transport/api_errors.h"

#include "app/foundation/text_lookup.h"
#include "app/service/transport/transport_error.h"

#include <QHash>
#include <QRegularExpression>

namespace vosk {

// The match is exact and case-sensitive. The result is a key, not display text, so it still has to
// go through TextLookup.
std::optional<QString> ApiErrors::messageKeyFor(const QString& errorCode) {
  static const QHash<QString, QString> table = {
      {"APP_AUTH_MISSING_TOKEN", "error.session_expired"},
      {"APP_AUTH_INVALID_TOKEN", "error.session_expired"},
      {"APP_AUTH_DEVICE_MISMATCH", "error.session_expired"},
      {"APP_AUTH_SCOPE_FORBIDDEN", "error.session_expired"},
      {"APP_AUTH_USER_BANNED", "error.account_suspended"},
      {"APP_DEV_STATUS_KICKED", "error.device_kicked"},
      {"APP_DEV_STATUS_BANNED", "error.device_banned"},
      {"APP_DEV_RATE_LIMITED", "error.rate_limited"},
      {"APP_DEV_MISSING_HEADER", "error.transport"},
      {"APP_DEV_MALFORMED", "error.transport"},
      {"APP_DEV_TIMESTAMP_SKEW", "error.transport"},
      {"APP_DEV_NONCE_REPLAY", "error.transport"},
      {"APP_DEV_UNKNOWN", "error.transport"},
      {"APP_DEV_SIG_INVALID", "error.transport"},
      {"APP_ENC_EMPTY_BODY", "error.transport"},
      {"APP_ENC_MALFORMED", "error.transport"},
      {"APP_ENC_TIMESTAMP_SKEW", "error.transport"},
      {"APP_ENC_UNKNOWN_SID", "error.transport"},
      {"APP_ENC_NONCE_REPLAY", "error.transport"},
      {"APP_ENC_DECRYPT_FAIL", "error.transport"},
      {"APP_ENC_ENCRYPT_FAIL", "error.transport"},
  };
  const auto it = table.constFind(errorCode);
  if (it == table.constEnd()) return std::nullopt;
  return *it;
}

// Kept apart from the table above, so a new code that needs both a message and session handling
// goes into both. A prefix test would not do: APP_DEV_RATE_LIMITED starts like
// APP_DEV_STATUS_KICKED but is not an auth code.
bool ApiErrors::isAuthCode(const QString& code) {
  static const QStringList codes = {
      "APP_AUTH_MISSING_TOKEN", "APP_AUTH_INVALID_TOKEN", "APP_AUTH_DEVICE_MISMATCH", "APP_AUTH_SCOPE_FORBIDDEN",
      "APP_AUTH_USER_BANNED",   "APP_DEV_STATUS_KICKED",  "APP_DEV_STATUS_BANNED",
  };
  return codes.contains(code);
}

bool ApiErrors::matchesSealPattern(const QString& text) {
  // Not tied to whole words: "Encryption failed" matches through "encrypt".
  static const QRegularExpression pattern(QStringLiteral("seal|core_key_id|envelope|decrypt|encrypt|handshake|ecdh"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(text).hasMatch();
}

// With errors {"email": ["Taken", "Too long"]} the result is "Taken". An entry that is not text,
// such as an empty list, is shown as a JSON preview. Without errors, or when they are empty or not
// an object, the exception's message is used.
QString ApiErrors::firstError(const ApiException& e) {
  if (e.errors() && e.errors()->is_object() && !e.errors()->empty()) {
    Json first = e.errors()->begin().value();
    if (first.is_array() && !first.empty()) first = first.front();
    if (first.is_string()) return QString::fromStdString(first.get<std::string>());
    return JsonText::preview(first, 1000);
  }
  return e.message();
}

QString ApiErrors::serverMessage(const ApiException& e) {
  // Checked before any text, so these two codes ask for an update whatever the server wrote.
  if (e.errorCode() &&
      (*e.errorCode() == QLatin1String("APP_SUB_UNKNOWN_SEAL_KEY") || *e.errorCode() == QLatin1String("APP_SUB_NO_SEAL_KEY")))
    return TextLookup::text(QStringLiteral("error.update_required"));
  const QString text = firstError(e);
  // Server text about keys or encryption would mean nothing to a user, so a general message
  // replaces it.
  if (matchesSealPattern(text)) return TextLookup::text(QStringLiteral("error.internal"));
  return text;
}

QString ApiErrors::messageOf(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
  if (!error) return TextLookup::text(QStringLiteral("error.generic"));
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return serverMessage(e);
  } catch (const TransportError& e) {
    // Connection and timeout kinds decide the text on their own, even if the error carries a cause
    // or a message. For the other kinds the API cause comes first, then a non-empty message, then
    // the generic text.
    switch (e.kind()) {
      case TransportErrorKind::connection:
      case TransportErrorKind::connectTimeout: return TextLookup::text(QStringLiteral("error.connection"));
      case TransportErrorKind::sendTimeout:
      case TransportErrorKind::receiveTimeout: return TextLookup::text(QStringLiteral("error.timeout"));
      default: break;
    }
    if (const auto* api = e.apiCause()) return serverMessage(*api);
    if (e.message() && !e.message()->isEmpty()) return *e.message();
    return TextLookup::text(QStringLiteral("error.generic"));
  } catch (...) {
    // The text of an unknown exception is never shown: a runtime_error with library internals in
    // it gives just error.generic.
    return TextLookup::text(QStringLiteral("error.generic"));
  }
}

}  // namespace vosk
