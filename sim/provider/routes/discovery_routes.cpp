/*
 * Plays the places where a client looks for the provider: DNS-over-HTTPS, plain DNS and the rescue
 * file. The constructor makes the keys and the demo names and registers handlers that hold this
 * object's address, so it must live as long as they can be called. Names go to both DNS sources
 * together, and the written settings carry the keys that match this object's rescue files.
 */
#include "sim/provider/routes/discovery_routes.h"

#include "app/foundation/crypto.h"
#include "sim/provider/provider_server.h"

#include <QUrlQuery>

namespace vosk::sim {

using ordered_json = nlohmann::ordered_json;

DiscoveryRoutes::DiscoveryRoutes(ProviderServer& server) : server_(server) {
  // Fresh keys for each object: settings written by one instance do not fit the rescue files of
  // another.
  rescue_.aesKey = crypto::randomBytes(32);
  rescue_.signingSeed = crypto::ed25519GenerateKeyPair().privateKey;
  rescue_.endpoints = ordered_json{{"relay_domain", kRelayDomain}, {"relay_ips", {"127.0.0.1"}}, {"cf", ""}, {"cft", ""}};
  for (const char* name : {kRelayDomain, kRescueHost, kStorageHost}) setRecords(QString::fromLatin1(name), {"127.0.0.1"});
  // Both paths share one handler, so the query count and the chosen mode cover them together.
  const auto doh = [this](const HttpRequest& request) { return this->doh(request); };
  server.rawRoute(QStringLiteral("/dns-query"), doh);
  server.rawRoute(QStringLiteral("/resolve"), doh);
  server.rawRoute(rescuePath(), [this](const HttpRequest& request) { return rescue(request); });
}

void DiscoveryRoutes::setRecords(const QString& name, const QStringList& ips, int ttl) {
  // Stored in lower case because doh lowers the queried name before its lookup. The TTL goes only
  // into this zone; the plain responder is given just the addresses.
  zone_.insert(name.toLower(), {ips, ttl});
  dns_.setRecords(name, ips);
}

QString DiscoveryRoutes::rescuePath() const {
  return QStringLiteral("/api-rescue-%1/config.bin").arg(QLatin1String(kToken));
}

QByteArray DiscoveryRoutes::rescueVerifyKey() const { return crypto::ed25519PublicFromPrivate(rescue_.signingSeed); }

HttpResponse DiscoveryRoutes::doh(const HttpRequest& request) {
  // Counted before the mode is looked at, so deliberately bad answers count too.
  ++dohQueries_;
  const QUrlQuery query(QString::fromUtf8(request.query));
  const QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded).toLower();
  HttpResponse r;
  r.contentType = "application/dns-json";
  // These three modes answer without looking at the name. The other two bad modes spoil only part
  // of a normal answer, so they go on to the code that builds it.
  switch (dohMode_) {
    case DohMode::html:
      r.status = 404;
      r.contentType = "text/html";
      r.body = "<html><body>Not Found</body></html>";
      return r;
    case DohMode::notObject: r.body = "[1,2,3]"; return r;
    case DohMode::serverError: r.status = 503; r.body = "{}"; return r;
    default: break;
  }
  ordered_json body{{"Status", 0}, {"Question", {{{"name", name.toStdString()}, {"type", 1}}}}};
  // An unknown name is settled first, so answerNotList and ttlNotInteger show only for names in
  // the zone.
  const auto it = zone_.constFind(name);
  if (it == zone_.constEnd()) {
    body["Status"] = 3;  // no such name: no Answer at all
  } else if (dohMode_ == DohMode::answerNotList) {
    body["Answer"] = ordered_json{{"type", 1}, {"data", "127.0.0.1"}};
  } else {
    ordered_json answer = ordered_json::array();
    // A name with an empty address list still gets Status 0 with an empty Answer, unlike an
    // unknown name, which gets Status 3. Each record is sent as type 1 (A), so the zone should
    // hold IPv4 addresses.
    for (const QString& ip : it->first) {
      ordered_json record{{"name", name.toStdString()}, {"type", 1}, {"data", ip.toStdString()}};
      if (dohMode_ == DohMode::ttlNotInteger) record["TTL"] = "sixty";
      else record["TTL"] = it->second;
      answer.push_back(record);
    }
    body["Answer"] = answer;
  }
  r.body = QByteArray::fromStdString(body.dump());
  return r;
}

HttpResponse DiscoveryRoutes::rescue(const HttpRequest&) {
  ++rescueDownloads_;
  const RescueFile::Variant variant = variants_.isEmpty() ? RescueFile::Variant::good : variants_.takeFirst();
  HttpResponse r;
  r.contentType = "application/octet-stream";
  // Built at each download, so the queued variant applies to this reply alone.
  r.body = rescue_.build(variant);
  return r;
}

void DiscoveryRoutes::writeSettings(ordered_json& j, const QString& plainBase, const QList<quint16>& httpsPorts,
                                    const QList<quint16>& httpPorts, const QByteArray& authorityPem) const {
  const std::string base = plainBase.toStdString();
  const QString port = plainBase.section(u':', -1);
  ordered_json https = ordered_json::array(), http = ordered_json::array();
  for (quint16 p : httpsPorts) https.push_back(p);
  for (quint16 p : httpPorts) http.push_back(p);
  ordered_json direct = ordered_json::array();
  // At most two entries: ports 5001, 5002 and 5003 give localhost:5001 and localhost:5002, and no
  // ports give an empty list.
  for (int i = 0; i < std::min<qsizetype>(2, httpsPorts.size()); ++i)
    direct.push_back("localhost:" + std::to_string(httpsPorts[i]));
  // The placeholder stays in the text and the token goes out as its own setting; with the token
  // filled in, this is the path that rescuePath registers.
  const std::string path = "/api-rescue-{token}/config.bin";
  j["endpoint.doh_resolvers"] = {base + "/dns-query", base + "/resolve"};
  j["endpoint.plain_dns"] = {dns_.server().toStdString()};
  j["endpoint.relay_ips"] = {"127.0.0.1"};
  j["endpoint.relay_domains"] = {kRelayDomain};
  j["endpoint.direct_domains"] = direct;
  j["endpoint.https_ports"] = https;
  j["endpoint.http_ports"] = http;
  j["rescue.locations"] = {base + path, "http://" + std::string(kRescueHost) + ":" + port.toStdString() + path,
                           "https://" + std::string(kStorageHost) + ":" + port.toStdString() + path};
  j["rescue.token"] = kToken;
  // Only the public half of the signing key is handed out. The AES key is symmetric, so the client
  // gets the same one.
  j["rescue.verify_key"] = crypto::base64Encode(rescueVerifyKey()).toStdString();
  j["rescue.aes_key"] = crypto::base64Encode(rescue_.aesKey).toStdString();
  j["dns.admit_loopback"] = true;
  j["tls.trust_ca_pem"] = authorityPem.toStdString();
}

}  // namespace vosk::sim
