/*
 * Turns the record of one endpoint resolution into a JSON object for reporting, copying the Qt
 * maps entry by entry because their keys and values need converting to standard strings.
 */
#include "app/service/discovery/endpoint_race_report.h"

#include <nlohmann/json.hpp>

namespace vosk {

nlohmann::json EndpointRaceReport::toJson() const {
  // Starting from object() makes an empty map come out as {} instead of null.
  nlohmann::json source = nlohmann::json::object();
  for (auto it = dnsSource.begin(); it != dnsSource.end(); ++it) source[it.key().toStdString()] = it.value().toStdString();
  nlohmann::json count = nlohmann::json::object();
  for (auto it = dnsCount.begin(); it != dnsCount.end(); ++it) count[it.key().toStdString()] = it.value();
  nlohmann::json outcomeMap = nlohmann::json::object();
  for (auto it = outcomes.begin(); it != outcomes.end(); ++it) outcomeMap[it.key().toStdString()] = it.value();
  // Without a winner the key is still written, with JSON null.
  return {{"dns_source", source},
          {"dns_count", count},
          {"candidates", candidates},
          {"outcomes", outcomeMap},
          {"winner", winner ? nlohmann::json(winner->toStdString()) : nlohmann::json()},
          {"hello_verified", helloVerified}};
}

}  // namespace vosk
