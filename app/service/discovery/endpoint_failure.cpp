/*
 * Reduces a failure to one short word, looking first at the exception's type and then at its text.
 * classify unwraps a TransportError through its causes until a kind or a message decides, and
 * classifyText picks the word by substring; what neither recognises, a null pointer included,
 * becomes "error".
 */
#include "app/service/discovery/endpoint_failure.h"

#include "app/service/transport/transport_error.h"

namespace vosk {

QString EndpointFailure::classifyText(const QString& text) {
  const QString t = text.toLower();
  const auto has = [&t](const char* s) { return t.contains(QLatin1String(s)); };
  // The first match wins, so the order counts: "SSL handshake timed out" gives "cert", not
  // "timeout".
  if (has("handshake") || has("certificate")) return QStringLiteral("cert");
  if (has("reset")) return QStringLiteral("reset");
  if (has("refused")) return QStringLiteral("refused");
  if (has("timed out") || has("timeout")) return QStringLiteral("timeout");
  if (has("failed host lookup") || has("no address") || has("lookup")) return QStringLiteral("dns");
  if (has("network is unreachable") || has("no route")) return QStringLiteral("unreachable");
  return QStringLiteral("error");
}

QString EndpointFailure::classify(std::exception_ptr error) {
  if (!error) return QStringLiteral("error");
  try {
    std::rethrow_exception(error);
  } catch (const TransportError& e) {
    switch (e.kind()) {
      case TransportErrorKind::connectTimeout:
      case TransportErrorKind::sendTimeout:
      case TransportErrorKind::receiveTimeout: return QStringLiteral("timeout");
      case TransportErrorKind::certificate: return QStringLiteral("cert");
      default: break;
    }
    // A cause outranks this error's own message; each recursive call unwraps one level.
    if (e.cause()) return classify(e.cause());
    // Our transport keeps the socket's text as the message rather than as a separate cause.
    if (e.message() && e.kind() != TransportErrorKind::badStatus) return classifyText(*e.message());
    return QStringLiteral("error");
  } catch (const std::exception& e) {
    return classifyText(QString::fromUtf8(e.what()));
  } catch (...) {
    return QStringLiteral("error");
  }
}

}  // namespace vosk
