/*
 * Performs the key exchange request and accepts its reply only after checking it. The client sends
 * its public key with the ids of the signing keys it knows; the reply's fields are validated
 * first, then its signature, and only then is a HandshakeReply returned. Transport failures are
 * reported to the endpoint health record and rethrown as ApiException, so callers deal with a
 * single error type.
 */
#include "app/service/session/handshake_client.h"

#include "app/foundation/crypto.h"
#include "app/service/transport/accept_language.h"
#include "app/service/transport/api_exception.h"
#include "app/service/discovery/endpoint_health.h"

namespace vosk {

HandshakeClient::HandshakeClient(QString baseUrl, HandshakeKeys keys, QObject* parent)
    : LeanApiClient(std::move(baseUrl), parent), keys_(std::move(keys)) {}

void HandshakeClient::verifySignature(const Json& body, const QString& serverPublicKeyBase64, const QString& sessionId,
                                      const QString& baseUrl, const HandshakeKeys& keys) {
  const auto sig = JsonText::string(body, "sig");
  const auto sigKid = JsonText::string(body, "sig_kid");
  // Lacking either field counts as unsigned. When both are present the signature is checked
  // whatever the scheme, so a bad one is refused over HTTPS too.
  if (!sig || !sigKid) {
    // Over plain HTTP the signature is the only proof that the service answered. Over HTTPS the
    // certificate check already authenticated the server, and the service may leave it out.
    if (HttpRequest::isPlainHttp(baseUrl))
      throw ApiException(QStringLiteral("handshake not signed (plaintext requires signature)"));
    return;
  }
  const HandshakeKeys::SigningKey* key = keys.find(*sigKid);
  if (!key) throw ApiException(QStringLiteral("unknown handshake sig_kid: ") + *sigKid);

  const auto signature = crypto::base64Decode(sig->toUtf8());
  const auto publicKey = crypto::base64Decode(key->publicKeyBase64.toUtf8());
  // The signed text uses the base64 string as received, not the decoded key: "QUJD" and session
  // "s1" give "QUJD.s1". Re-encoding the key could change the text and break verification.
  const QByteArray message = (serverPublicKeyBase64 + QLatin1Char('.') + sessionId).toUtf8();
  // The order matters: the decoded values are dereferenced only once both exist, and verification
  // runs only on inputs of the right size.
  if (!signature || !publicKey || signature->size() != crypto::kEd25519SignatureSize ||
      publicKey->size() != crypto::kEd25519PublicKeySize || !crypto::ed25519Verify(*publicKey, message, *signature))
    throw ApiException(QStringLiteral("handshake signature invalid"));
}

HandshakeReply HandshakeClient::parseReply(const Json& body, bool hasBody, const QString& baseUrl,
                                           const HandshakeKeys& keys) {
  if (!hasBody) throw ApiException(QStringLiteral("empty handshake response"));
  const auto sessionId = JsonText::string(body, "session_id");
  const auto serverPub = JsonText::string(body, "server_pub_b64");
  const auto kid = JsonText::string(body, "kid");
  const bool expiresOk = body.is_object() && body.contains("expires_at") && body["expires_at"].is_number_integer();
  if (!sessionId || !serverPub || !kid || !expiresOk)
    throw ApiException::withBody(QStringLiteral("malformed handshake response"), body);

  const Json& expires = body["expires_at"];
  qint64 expiresAt = 0;
  // Values too large for qint64 are clamped, so 9223372036854775808 becomes INT64_MAX instead of
  // turning negative and looking long expired.
  if (expires.is_number_unsigned()) {
    const auto value = expires.get<std::uint64_t>();
    expiresAt = value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<qint64>(value);
  } else {
    expiresAt = expires.get<std::int64_t>();
  }
  // Must come before the return, so that a reply failing the check never reaches the caller.
  verifySignature(body, *serverPub, *sessionId, baseUrl, keys);
  return HandshakeReply{*sessionId, *serverPub, *kid, expiresAt};
}

QCoro::Task<HandshakeReply> HandshakeClient::init(const QString& clientPublicKeyBase64) {
  Json request = Json::object();
  request["client_pub_b64"] = clientPublicKeyBase64.toStdString();
  Json kids = Json::array();
  // Offers the key ids this client can verify; a reply signed under any other id is rejected in
  // verifySignature.
  for (const auto& k : keys_.kids()) kids.push_back(k.toStdString());
  request["sig_kids"] = std::move(kids);

  HttpHeaders headers;
  headers.set("Accept-Language", AcceptLanguage::header());
  // Read before the wait, so a change of base URL meanwhile cannot alter whether the reply needs a
  // signature.
  const QString base = baseUrl();

  std::optional<HttpResponse> response;
  std::optional<TransportError> failure;
  try {
    response = co_await post(QString::fromLatin1(kPath), std::move(request), headers);
  } catch (const TransportError& e) {
    failure = e;
  }
  if (failure) {
    // Recorded while the error still has its transport form, which the ApiException thrown below
    // no longer has.
    EndpointHealth::instance().recordFailure(*failure);
    ApiException::Fields f;
    const Json& body = failure->body();
    // The service's own message wins, then the transport's, then the fixed text.
    if (auto message = JsonText::string(body, "message")) f.message = *message;
    else if (failure->message()) f.message = *failure->message();
    else f.message = QStringLiteral("handshake failed");
    f.statusCode = failure->status();
    if (failure->response() && failure->response()->hasBody()) f.causeBody = body;
    if (failure->cause()) f.details = *failure->causeTypeName() + QStringLiteral(": ") + clipErrorText(*failure->causeText());
    f.isNetwork = EndpointHealth::isNetworkFailure(*failure);
    throw ApiException(std::move(f));
  }
  // Runs outside the try block, so a malformed or badly signed reply is not counted as an endpoint
  // failure here.
  co_return parseReply(response->body, response->hasBody(), base, keys_);
}

}  // namespace vosk
