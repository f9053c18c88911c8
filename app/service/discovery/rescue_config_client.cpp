/*
 * Fetches an encrypted, signed endpoint file and returns the first one that passes its checks.
 * fetch turns each location into URLs through candidateUrls and gives them in turn to download,
 * which passes the reply body to open. open decodes base64, decrypts, parses the JSON and verifies
 * the signature, and only then fills a RescueConfig. An exception or an empty result moves fetch
 * on to the next URL, so one bad location does not end the search.
 */
#include "app/service/discovery/rescue_config_client.h"

#include "app/foundation/crypto.h"
#include "app/service/transport/api_exception.h"
#include "app/service/discovery/dns_resolver.h"
#include "app/service/discovery/endpoint_settings.h"
#include "app/service/transport/http_client.h"
#include "app/service/transport/json_text.h"
#include "app/service/service_log.h"

#include <QPointer>
#include <QUrl>
#include <stdexcept>

namespace vosk {
namespace {

QString textMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  // Absent and null both read as empty. A wrong type throws instead, which makes fetch give up
  // this URL's file as a whole.
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::runtime_error(std::string("rescue member ") + key + " is not a text");
  return QString::fromStdString(it->get<std::string>());
}

QStringList textListMember(const Json& object, const char* key) {
  QStringList out;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return out;
  if (!it->is_array()) throw std::runtime_error(std::string("rescue member ") + key + " is not a list");
  for (const auto& item : *it) {
    // One wrong item rejects the whole list: ["a", 5] throws rather than yielding "a".
    if (!item.is_string()) throw std::runtime_error(std::string("rescue member ") + key + " holds a non-text");
    out << QString::fromStdString(item.get<std::string>());
  }
  return out;
}

}  // namespace

// The HTTP client is a child of this object and goes with it. The resolver is only borrowed: it
// may be null, and otherwise must outlive the calls that use it.
RescueConfigClient::RescueConfigClient(DnsResolver* dns, QObject* parent)
    : QObject(parent), dns_(dns), http_(new HttpClient(this)) {
  const EndpointSettings settings = EndpointSettings::load();
  locations_ = settings.rescueLocations;
  aesKey_ = settings.rescueAesKey;
  verifyKey_ = settings.rescueVerifyKey;
  http_->setMaxReplyBytes(1024 * 1024);
}

RescueConfigClient::~RescueConfigClient() = default;

QCoro::Task<std::optional<RescueConfig>> RescueConfigClient::fetch() {
  QPointer<RescueConfigClient> self(this);
  // The loop runs over a copy, since setLocations or destruction during an await could change the
  // member under it.
  const QStringList locations = locations_;
  for (const QString& location : locations) {
    QStringList urls;
    std::exception_ptr failure;
    try {
      urls = co_await candidateUrls(location);
    } catch (...) {
      failure = std::current_exception();
    }
    // Checked after each await, on success and failure alike, because the next round uses members
    // again.
    if (!self) co_return std::nullopt;
    if (failure) {
      ServiceLog::warn(QStringLiteral("rescue: resolve failed (") + location + QStringLiteral("): ") + errorText(failure));
      continue;
    }
    for (const QString& url : std::as_const(urls)) {
      std::optional<RescueConfig> config;
      try {
        config = co_await download(url);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!self) co_return std::nullopt;
      if (failure) {
        ServiceLog::warn(QStringLiteral("rescue: fetch failed (") + url + QStringLiteral("): ") + errorText(failure));
        // Without this reset, a good file from the second URL would be skipped as failed after the
        // first URL threw.
        failure = nullptr;
        continue;
      }
      if (config) co_return config;
    }
  }
  co_return std::nullopt;
}

QCoro::Task<QStringList> RescueConfigClient::candidateUrls(QString location) {
  const QUrl url(location, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) throw std::invalid_argument("not a URL: " + location.toStdString());
  const QString host = url.host();
  // An address needs no lookup, and without a resolver the location is used as it stands. An empty
  // answer below falls back the same way.
  if (RescueConfig::isIpv4Literal(host) || !dns_) co_return QStringList{location};
  const QStringList addresses = co_await dns_->resolve(host);
  if (addresses.isEmpty()) co_return QStringList{location};
  QStringList out;
  // Three addresses give three URLs in the resolver's order. Each is plain HTTP even for an https
  // location, so the content counts only through the decryption and signature checks in open.
  for (const QString& address : addresses) out << RescueConfig::ipUrl(address, location);
  co_return out;
}

QCoro::Task<std::optional<RescueConfig>> RescueConfigClient::download(QString url) {
  QPointer<RescueConfigClient> self(this);
  HttpRequest request;
  request.method = "GET";
  request.baseUrl = url;
  request.contentType.clear();
  request.timeouts = HttpTimeouts{kTimeoutMs, kTimeoutMs, kTimeoutMs};
  const HttpResponse response = co_await http_->send(request);
  // open reads the keys from this object, so it must not run once the client is gone.
  if (!self) co_return std::nullopt;
  co_return open(response.raw, url);
}

std::optional<RescueConfig> RescueConfigClient::open(const QByteArray& body, const QString& url) const {
  const QByteArray text = body.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const auto bytes = crypto::base64Decode(text, crypto::Padding::Optional);
  if (!bytes) throw std::runtime_error("rescue file is not base64");
  // A file of 27 bytes ends here without a log line; one of 28 goes on to decrypt, which checks
  // the length again.
  if (bytes->size() < kMinFileBytes) return std::nullopt;
  const auto plaintext = decrypt(*bytes);
  if (!plaintext) {
    ServiceLog::warn(QStringLiteral("rescue: decryption failed from ") + url);
    return std::nullopt;
  }
  QString parseError;
  const auto parsed = JsonText::parse(plaintext->toUtf8(), &parseError);
  if (!parsed) throw std::runtime_error(("rescue file is not JSON: " + parseError).toStdString());
  if (!parsed->is_object()) throw std::runtime_error("rescue file is not a JSON object");
  const auto endpoints = parsed->find("endpoints");
  const auto sig = parsed->find("sig");
  // A file lacking either member, or holding null there, counts as no rescue file rather than as
  // an error.
  if (endpoints == parsed->end() || endpoints->is_null() || sig == parsed->end() || sig->is_null()) return std::nullopt;
  if (!endpoints->is_object()) throw std::runtime_error("rescue member endpoints is not an object");
  if (!sig->is_string()) throw std::runtime_error("rescue member sig is not a text");
  const auto doh = parsed->find("doh");
  // The signature covers the members as they arrived: our JSON keeps their order, and its compact
  // form escapes only what JSON requires.
  Json message = Json::object();
  // The insertion order is part of what is signed: endpoints first, then doh, wherever they stood
  // in the file. Swapping these two lines would change the bytes and make the signature fail.
  message["endpoints"] = *endpoints;
  // A missing doh is signed as null, so a file without it and a file with "doh": null give the
  // same message.
  message["doh"] = doh == parsed->end() ? Json() : *doh;
  QByteArray signedBytes;
  try {
    signedBytes = JsonText::compact(message);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("rescue file cannot be re-encoded: ") + e.what());
  }
  // No member is copied into the result before this passes. The signature covers endpoints and doh
  // only, so a setting read from elsewhere in the file would not be covered by it.
  if (!verify(signedBytes, QString::fromStdString(sig->get<std::string>()))) {
    ServiceLog::warn(QStringLiteral("rescue: invalid signature from ") + url);
    return std::nullopt;
  }
  RescueConfig config;
  config.relayDomain = textMember(*endpoints, "relay_domain");
  config.relayIps = textListMember(*endpoints, "relay_ips");
  config.cf = textMember(*endpoints, "cf");
  config.cft = textMember(*endpoints, "cft");
  config.doh = textListMember(*parsed, "doh");
  ServiceLog::info(QStringLiteral("rescue: loaded from ") + url);
  return config;
}

// Expects the nonce, then the ciphertext, then the tag, with no separators. The throws inside
// serve as early exits: the handler below logs each one and returns none, so a std::exception does
// not reach the caller.
std::optional<QString> RescueConfigClient::decrypt(const QByteArray& bytes) const {
  try {
    // Keeps the middle slice's length from going negative; zero is allowed.
    if (bytes.size() < crypto::kGcmNonceSize + crypto::kGcmTagSize) throw std::runtime_error("file too short");
    if (aesKey_.size() != crypto::kAes256KeySize) throw std::runtime_error("no usable rescue key");
    const QByteArrayView all(bytes);
    const auto plain = crypto::aes256GcmOpenDetached(aesKey_, all.first(crypto::kGcmNonceSize),
                                                     all.sliced(crypto::kGcmNonceSize, bytes.size() - crypto::kGcmNonceSize - crypto::kGcmTagSize),
                                                     all.last(crypto::kGcmTagSize));
    if (!plain) throw std::runtime_error("authentication tag does not match");
    // fromUtf8 would quietly put replacement characters in place of invalid bytes, so they are
    // refused beforehand.
    if (!JsonText::isValidUtf8(*plain)) throw std::runtime_error("plaintext is not UTF-8");
    return QString::fromUtf8(*plain);
  } catch (const std::exception& e) {
    ServiceLog::warn(QStringLiteral("rescue: decrypt error: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

bool RescueConfigClient::verify(const QByteArray& message, const QString& signatureText) const {
  const auto signature = crypto::base64Decode(signatureText.toLatin1(), crypto::Padding::Optional);
  if (!signature || signatureText.size() != signatureText.toLatin1().size()) {
    ServiceLog::warn(QStringLiteral("rescue: verify error: signature is not base64"));
    return false;
  }
  if (signature->size() != crypto::kEd25519SignatureSize) {
    ServiceLog::warn(QStringLiteral("rescue: verify error: signature is %1 bytes, not 64").arg(signature->size()));
    return false;
  }
  // A key of another length refuses every file instead of skipping the check.
  if (verifyKey_.size() != crypto::kEd25519PublicKeySize) {
    ServiceLog::warn(QStringLiteral("rescue: verify error: no usable verify key"));
    return false;
  }
  return crypto::ed25519Verify(verifyKey_, message, *signature);
}

}  // namespace vosk
