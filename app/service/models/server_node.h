#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vosk {

// One entry of the server list, as `subscribe/nodes` hands it out, or an optimized copy of one
// that reaches it through a content-delivery address. An immutable value once made. The
// connection details are sealed for the VPN core (`sealed` = {"v", "c", "e"}); the client never
// opens them.
struct ServerNode {
  qint64 id = 0;  // negative for an optimized copy
  QString name;
  QString rate = QStringLiteral("1");
  QString country;  // upper case; may be empty or "XX"
  QStringList tags;
  qint64 isOnline = 0;  // as the service sends it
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
  // The node's country when set and not "XX", else the first country of the name table whose
  // name occurs in the node's name, else "XX".
  static QString countryCode(const ServerNode& node);
  // Flags as the node list sends them: booleans, numbers (not 0), or the texts 1/true/yes and
  // 0/false/no/"" in any letter case; anything else, or nothing, gives the default.
  static bool readFlag(const Json* value, bool fallback);

  // Only sealed nodes can be probed or connected; the others are listed only.
  bool isSealed() const { return sealed.has_value(); }
  bool isOptimizedCopy() const { return id < 0; }
};

}  // namespace vosk
