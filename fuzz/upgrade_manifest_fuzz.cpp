// The update check's reply reader: arbitrary bytes as the reply's `data`, read as the client reads
// them. Anything may be refused (a JSON type error); nothing may crash, hang or grow unbounded.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "app/service/models/json_type_error.h"
#include "app/shell/update/upgrade_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vosk::Json;
  Json parsed = Json::parse(data, data + size, nullptr, false);
  if (parsed.is_discarded()) return 0;
  try {
    const vosk::UpgradeCheckReply reply = vosk::UpgradeManifest::parseCheckReply(parsed, QStringLiteral("1.0.0"));
    if (reply.offer) {
      (void)vosk::UpgradeManifest::hasInstallSource(*reply.offer, vosk::UpdateStrategy::downloadAndRun);
      for (const auto& artifact : reply.offer->artifacts) {
        if (artifact.sha256) (void)vosk::UpgradeManifest::isSha256(*artifact.sha256);
        (void)vosk::UpgradeManifest::artifactToJson(artifact);
      }
      if (reply.offer->changelog.size() > vosk::UpgradeManifest::kMaxChangelogLines) __builtin_trap();
    }
    for (const auto& release : reply.tvReleases) (void)vosk::UpgradeManifest::tvReleaseToJson(release);
    // The release notes alone, from any value.
    (void)vosk::UpgradeManifest::releaseNotesFromJson(parsed);
  } catch (const vosk::JsonTypeError&) {
  }
  return 0;
}
