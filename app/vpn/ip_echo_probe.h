#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace vosk {

class ApiClient;

// The region detection's last resort: the device's public IPv4 address from two public echo
// services asked at once (the first answer holding an address wins; 2.5 s at most), then the
// service's geographic lookup of that address. Every failure ends as none.
class IpEchoProbe {
 public:
  static constexpr const char* kEchoUrlsSetting = "region.echo_urls";
  static constexpr const char* kGeoResolvePath = "/api/v1/app/geo/resolve";
  static constexpr qint64 kAddressLimitMs = 2500;

  // The echo services: the build setting, else the built-in pair.
  static QStringList echoUrls();
  // The hosts of echoUrls(), routed around the tunnel by the configuration builder.
  static QStringList echoHosts();
  static QCoro::Task<std::optional<QString>> publicAddress(QStringList urls);
  static QCoro::Task<std::optional<QString>> run(ApiClient* api, QStringList urls);
};

}  // namespace vosk
