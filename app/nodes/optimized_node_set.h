#pragma once
#include "app/nodes/optimized_node_entry.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vosk {

struct ServerNode;

// The optimizer's result for one country: at most one address per IP family.
struct OptimizedNodeSet {
  QString country;
  std::optional<OptimizedNodeEntry> v4;
  std::optional<OptimizedNodeEntry> v6;
  qint64 testedAtMs = 0;  // end of the run, milliseconds since the epoch

  bool operator==(const OptimizedNodeSet&) const = default;
  bool hasFamily() const { return v4 || v6; }
  const std::optional<OptimizedNodeEntry>& family(bool isV6) const { return isV6 ? v6 : v4; }

  // The id of a country's optimized copy: a 31-bit hash of the country text, mapped to odd
  // negative ids for IPv4 and even ones for IPv6, so copies never meet the service's ids and
  // keep their id across runs (the selection survives a restart).
  static qint64 nodeId(const QString& country, bool isV6);

  // The copy of `source` that dials this set's address of one family. The family must be
  // present. `bothFamilies`: the set yields a copy for each family, so the names tell them apart.
  ServerNode copyOf(const ServerNode& source, bool isV6, bool bothFamilies) const;

  // The stored form under `cdn.optimized_nodes`.
  nlohmann::json toJson() const;
  // A stored set, in the current or the older flat form; none when it cannot be read.
  static std::optional<OptimizedNodeSet> fromJson(const nlohmann::json& value);
};

}  // namespace vosk
