#pragma once
#include "app/vpn/tun_settings.h"
#include "app/vpn/vpn_enums.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace vosk {

// The base configuration (or the request) cannot be turned into a core configuration.
class CoreConfigError : public std::runtime_error {
 public:
  explicit CoreConfigError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

// Everything one connect attempt hands to the core, built once per attempt by the connect flow.
struct VpnStartRequest {
  qint64 serverId = 0;               // negative for an optimized copy
  std::optional<qint64> nodeId;      // the source node of an optimized copy
  QString name;
  nlohmann::json sealed = nlohmann::json::object();  // the node's sealed payload {v, e, c}
  QString baseConfigJson;
  TunnelMode tunnelMode = TunnelMode::tun;
  QString ipStack = QStringLiteral("dual");  // name of the plan's CoreStack
  bool ipv6 = false;
  PerAppMode perAppMode = PerAppMode::all;
  QStringList perAppList;
  int mixedPort = 2080;
  TunSettings tunSettings;
  bool coreFileLog = false;
  QStringList directIps;
  QStringList directDomains;
  QStringList userDirectDomains;
  std::optional<QString> addressOverride;

  // The merged configuration text for the core. baseDir is the folder the host was set up with
  // (none before the first successful set-up): only then are the core's log file and the local
  // rule-set files considered. Throws CoreConfigError when the base cannot be merged.
  std::string toCoreConfig(const std::optional<QString>& baseDir) const;

  nlohmann::ordered_json mixedInbound() const;
  nlohmann::ordered_json tunInbound() const;
};

}  // namespace vosk
