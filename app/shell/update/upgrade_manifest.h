#pragma once
// The records in which the service describes the versions it offers (of this client and of the
// companion TV application), read from the update check's reply, and the rule that decides
// whether this build can act on an offer. The reading is strict about types (a member of the
// wrong type fails the whole check, JsonTypeError) and bounded: oversized lists and texts are cut,
// so a hostile reply costs a bounded amount of memory and screen.
#include "app/foundation/app_enums.h"
#include "app/service/transport/json_text.h"

#include <QList>
#include <QString>
#include <optional>

namespace vosk {

struct UpgradeArtifact {
  QString type;  // "direct", "pan", "appstore" or "playstore"
  QString url;
  std::optional<QString> sha256;
  std::optional<QString> arch;
  std::optional<QString> format;
  bool operator==(const UpgradeArtifact&) const = default;
};

struct ReleaseNoteLine {
  QString text;
  bool highlight = false;
  bool operator==(const ReleaseNoteLine&) const = default;
};

struct TvRelease {
  QString channel;
  QString version;
  QString minVersion;
  QList<UpgradeArtifact> artifacts;
  bool operator==(const TvRelease&) const = default;
};

struct UpgradeInfo {
  bool force = false;
  QString currentVersion;
  QString latestVersion;
  std::optional<QString> officialWeb;
  QList<ReleaseNoteLine> changelog;
  QList<UpgradeArtifact> artifacts;
};

// What one update check says: the TV releases (always) and the offer (only with has_update).
struct UpgradeCheckReply {
  QList<TvRelease> tvReleases;
  std::optional<UpgradeInfo> offer;
};

class UpgradeManifest {
 public:
  // Bounds on what one reply may make us keep.
  static constexpr int kMaxArtifacts = 32;
  static constexpr int kMaxTvReleases = 32;
  static constexpr int kMaxChangelogLines = 100;
  static constexpr int kMaxLineLength = 500;
  static constexpr int kMaxTextLength = 2048;  // versions, addresses, digests, types

  // An artifact object: "type" and "url" ("" when missing), the optional "sha256", "arch" and
  // "format". Throws JsonTypeError for a member that is not a text.
  static UpgradeArtifact artifactFromJson(const Json& object);
  // The same keys; the optional three only when present.
  static Json artifactToJson(const UpgradeArtifact& artifact);
  // A list of {"text", "highlight"} objects, or one text split at line breaks (no highlight);
  // lines without text (blank after trimming, for the text form) are dropped; anything else
  // gives no lines.
  static QList<ReleaseNoteLine> releaseNotesFromJson(const Json& value);
  // "channel", "version", "min_version", "artifacts" (type, url, sha256 only; those without a
  // url dropped; a missing list is empty).
  static TvRelease tvReleaseFromJson(const Json& object);
  static Json tvReleaseToJson(const TvRelease& release);

  // The check's reply `data`: the TV releases (those without a version dropped) and, when
  // `has_update` is true, the offer. `localVersion` stands in for a missing `current_version`.
  // Throws JsonTypeError when a member has another type than the one it is read as.
  static UpgradeCheckReply parseCheckReply(const Json& data, const QString& localVersion);

  // Whether the user can act on the offer: an official page always counts; otherwise an artifact
  // that the strategy can use ("direct" or "pan" to download and run).
  static bool hasInstallSource(const UpgradeInfo& info, UpdateStrategy strategy);
  // The first artifact of that type, or none.
  static std::optional<UpgradeArtifact> firstOfType(const UpgradeInfo& info, const QString& type);
  // 64 hexadecimal digits, in either letter case.
  static bool isSha256(const QString& text);
  // The key the update check sends as its platform for a distribution's name.
  static QString distributionKey(const QString& distributionName);
};

}  // namespace vosk
