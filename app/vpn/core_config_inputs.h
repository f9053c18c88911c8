#pragma once
#include "app/vpn/vpn_enums.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vosk {

class Clock;
class LocalStorage;

// The derived fields of a start request that the session controller computes from settings and
// endpoints, kept here as plain functions so that the connect flow and its tests share them.
class CoreConfigInputs {
 public:
  // What the endpoint configuration knows (absent until it is registered).
  struct Endpoints {
    QString apiBaseUrl;
    QStringList relayDomains;
    QStringList apiDirectDomains;
    QString defaultApiHost;
  };
  struct DirectLists {
    QStringList ips;
    QStringList domains;
  };

  // The core writes its own log file only inside an administrator-enabled capture window.
  static bool coreFileLogEnabled(LocalStorage& storage, const Clock& clock);
  // The user's direct domains reach the core only in the cn region with smart routing.
  static QStringList userDirectDomains(CoreRegion region, RoutingMode routing, const QStringList& stored);
  // The service's own endpoints and the IP-echo hosts, routed around the tunnel.
  static DirectLists directLists(const std::optional<Endpoints>& endpoints, const QStringList& echoHosts);
};

}  // namespace vosk
