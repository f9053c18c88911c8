#pragma once
// What the client needs to find the provider: DNS-over-HTTPS JSON answers, a plain DNS
// responder, and the rescue file at its three locations, with switches that make each of them
// answer badly. The hello itself is a built-in route that every listener serves.
#include "sim/provider/dns_responder.h"
#include "sim/provider/http_message.h"
#include "sim/provider/rescue_file.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace vosk::sim {

class ProviderServer;

class DiscoveryRoutes {
 public:
  static constexpr const char* kRelayDomain = "relay.vosk.test";
  static constexpr const char* kRescueHost = "rescue.vosk.test";
  static constexpr const char* kStorageHost = "storage.vosk.test";
  static constexpr const char* kToken = "0c1d2e3f4a";

  enum class DohMode {
    answer,          // the zone's records
    html,            // 404 with an HTML page
    notObject,       // a JSON list
    answerNotList,   // "Answer" is an object
    ttlNotInteger,   // "TTL" is a text
    serverError,     // 503
  };

  explicit DiscoveryRoutes(ProviderServer& server);

  // ---- names ----------------------------------------------------------------------------
  void setRecords(const QString& name, const QStringList& ips, int ttl = 120);
  void setDohMode(DohMode mode) { dohMode_ = mode; }
  int dohQueryCount() const { return dohQueries_; }
  DnsResponder& dns() { return dns_; }

  // ---- rescue ---------------------------------------------------------------------------
  QString rescuePath() const;
  RescueFile& rescueFile() { return rescue_; }
  QByteArray rescueVerifyKey() const;  // raw Ed25519 public key
  // The next rescue downloads get these variants, one each, in order; then good files.
  void queueRescueVariants(const QList<RescueFile::Variant>& variants) { variants_ += variants; }
  int rescueDownloadCount() const { return rescueDownloads_; }

  // The client settings that point discovery at this server: its DoH paths and DNS responder,
  // relay 127.0.0.1 on the given ports, the rescue locations and keys, loopback admission and
  // the trusted authority.
  void writeSettings(nlohmann::ordered_json& settings, const QString& plainBase, const QList<quint16>& httpsPorts,
                     const QList<quint16>& httpPorts, const QByteArray& authorityPem) const;

 private:
  HttpResponse doh(const HttpRequest& request);
  HttpResponse rescue(const HttpRequest& request);

  ProviderServer& server_;
  DnsResponder dns_;
  QHash<QString, QPair<QStringList, int>> zone_;
  DohMode dohMode_ = DohMode::answer;
  int dohQueries_ = 0;
  RescueFile rescue_;
  QList<RescueFile::Variant> variants_;
  int rescueDownloads_ = 0;
};

}  // namespace vosk::sim
