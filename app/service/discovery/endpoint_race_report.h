#pragma once
#include <QMap>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vosk {

// What one endpoint resolution saw, for the boot and error reports.
struct EndpointRaceReport {
  QMap<QString, QString> dnsSource;
  QMap<QString, int> dnsCount;
  int candidates = 0;
  QMap<QString, int> outcomes;
  std::optional<QString> winner;
  bool helloVerified = false;

  // {"dns_source", "dns_count", "candidates", "outcomes", "winner", "hello_verified"}
  nlohmann::json toJson() const;
};

}  // namespace vosk
