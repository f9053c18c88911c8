#pragma once
#include <QString>
#include <nlohmann/json.hpp>

namespace vosk::sim {

// Writes entries into the client settings JSON at path (created with its folder when missing),
// keeping the keys already there and their order; an unreadable or non-object file is replaced.
bool mergeSettingsFile(const QString& path, const nlohmann::ordered_json& entries, QString* error = nullptr);

}  // namespace vosk::sim
