#pragma once
#include "app/service/json_text.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vosk {

// One entry of the server list, as `subscribe/nodes` hands it out. The connection details are
// sealed for the VPN core (`sealed` = {"v", "c", "e"}); the client never opens them.
struct ServerNode {
  qint64 id = 0;  // negative for an optimized copy
  QString name;
  QString rate = QStringLiteral("1");
  QString country;
  QStringList tags;
  bool isOnline = false;
  std::optional<qint64> lastCheckAt;
  bool ingressV4 = true;
  bool ingressV6 = false;
  bool ipv4 = true;
  bool ipv6 = false;
  std::optional<Json> sealed;
  std::optional<QString> cdnProvider;
  // Optimized copies only.
  std::optional<qint64> sourceNodeId;
  std::optional<QString> addressOverride;

  // `name`, `country` and `cdn_provider` must be texts when present (JsonTypeError otherwise);
  // the other fields fall back to their defaults.
  static ServerNode fromJson(const Json& json);
  // The node's country when set and not "XX", else a country code in its name, else "XX".
  static QString countryCode(const ServerNode& node);
};

}  // namespace vosk
