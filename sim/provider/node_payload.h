#pragma once
// The sealed connection details of one node as the provider hands them to the VPN core:
// {"v": 1, "c": "<seal key id>", "e": "<base64 of {\"host\":...,\"port\":...,\"tag\":...}>"}.
#include <QString>
#include <nlohmann/json.hpp>

namespace vosk::sim {

nlohmann::ordered_json sealNodePayload(const QString& sealKeyId, const QString& host, int port, const QString& tag);

}  // namespace vosk::sim
