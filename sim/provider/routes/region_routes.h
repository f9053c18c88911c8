#pragma once
// The geographic lookup of a client address that the region detection asks for.
#include <QMap>
#include <QString>

namespace vosk::sim {

class ProviderServer;

class RegionRoutes {
 public:
  static constexpr const char* kGeoResolvePath = "/api/v1/app/geo/resolve";
  explicit RegionRoutes(ProviderServer& server);
  // Country codes by IPv4 address; others get `fallback` (empty: the reply has no country).
  QMap<QString, QString> countries;
  QString fallback = QStringLiteral("US");
};

}  // namespace vosk::sim
