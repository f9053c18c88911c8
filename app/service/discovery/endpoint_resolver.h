#pragma once
#include "app/service/discovery/endpoint_race_report.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vosk {

class DnsResolver;
class HttpClient;

// Turns an endpoint set into candidate base URLs, sends the hello to all of them at once and
// takes the first candidate whose hello proves it is the provider's API. When none does, the
// base URL falls back to an unverified default.
class EndpointResolver : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kHelloPath = "/api/v1/app/hello";
  static constexpr qint64 kHelloTimeoutMs = 5'000;

  // Ports default to the built-in settings.
  EndpointResolver(QString defaultHost, QStringList directDomains, DnsResolver* dns, QStringList relayDomains,
                   QStringList relayIps, QObject* parent = nullptr);
  ~EndpointResolver() override;

  void setPorts(QList<int> httpsPorts, QList<int> httpPorts);

  // Never empty. Sets baseUrl(), verified() and lastReport().
  QCoro::Task<QString> resolve();
  QCoro::Task<QStringList> candidates();
  // The first candidate whose hello answered "ok", or none when every hello failed. Hellos still
  // running when the race is decided go on and are counted.
  QCoro::Task<std::optional<QString>> race(QStringList candidates);
  // The hello's outcome: "ok", "not_hello", "http_<status>" or a failure class. Never throws.
  QCoro::Task<QString> hello(QString candidateUrl);
  void fallbackToDefault();
  // Appends the five forms of the host (HTTPS ports first) that are not yet in seen.
  void addPortVariants(const QString& host, QStringList& out, QSet<QString>& seen) const;

  QString baseUrl() const { return baseUrl_; }
  bool verified() const { return verified_; }
  // The candidates whose hello succeeded, in the order the successes arrived (also after the race).
  QStringList resolvedCandidates() const { return *verifiedCandidates_; }
  // Outcome counts of the current (or last) race, including late hellos.
  QMap<QString, int> outcomeCounts() const { return *outcomes_; }
  const EndpointRaceReport& lastReport() const { return lastReport_; }
  // A resolution has ended: before that lastReport() describes no race at all.
  bool hasReport() const { return hasReport_; }

  const QStringList& relayIps() const { return relayIps_; }
  const QStringList& relayDomains() const { return relayDomains_; }
  const QStringList& directDomains() const { return directDomains_; }
  const QString& defaultHost() const { return defaultHost_; }
  DnsResolver* dnsResolver() const { return dns_; }

 private:
  std::shared_ptr<HttpClient> helloClient();

  QString defaultHost_;
  QStringList directDomains_;
  DnsResolver* dns_;
  QStringList relayDomains_;
  QStringList relayIps_;
  QList<int> httpsPorts_;
  QList<int> httpPorts_;
  QString baseUrl_;
  bool verified_ = false;
  QMap<QString, QString> dnsSource_;
  QMap<QString, int> dnsCount_;
  // Shared with hellos that outlive the race (and, through alive_, with this object's life).
  std::shared_ptr<QStringList> verifiedCandidates_;
  std::shared_ptr<QMap<QString, int>> outcomes_;
  std::shared_ptr<bool> alive_;
  EndpointRaceReport lastReport_;
  bool hasReport_ = false;
  std::shared_ptr<HttpClient> helloClient_;
};

}  // namespace vosk
