#pragma once
#include <QString>
#include <QStringList>

namespace vosk {

// A verified rescue file: a new endpoint set and, optionally, new DNS-over-HTTPS resolvers.
struct RescueConfig {
  QString relayDomain;
  QStringList relayIps;
  QString cf;   // first direct host name, also the new default host
  QString cft;  // second direct host name
  QStringList doh;

  bool hasEndpoints() const { return !relayDomain.isEmpty() || !relayIps.isEmpty() || !cf.isEmpty() || !cft.isEmpty(); }

  static bool isIpv4Literal(const QString& host);
  // "http://" + address (+ ":" + port when url names one) + url's path.
  static QString ipUrl(const QString& address, const QString& url);
};

}  // namespace vosk
