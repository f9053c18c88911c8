/*
 * Turns the provider's update reply into plain value types, writes artifacts and TV releases back
 * to JSON, and answers questions about an offer. parseCheckReply leads the reading and goes down
 * through the release and artifact readers to small helpers that cap text lengths and list sizes,
 * so a huge reply cannot fill the client's models. A member of the wrong type throws JsonTypeError
 * and fails the whole reply; the changelog is the exception and drops what it cannot read. No
 * state is carried from one call to the next.
 */
#include "app/shell/update/upgrade_manifest.h"

#include "app/service/models/json_read.h"
#include "app/service/models/json_type_error.h"

#include <QRegularExpression>

namespace vosk {
namespace {

QString bounded(QString text, int max) {
  // The limit counts UTF-16 units, not bytes; longer text is cut, not refused.
  if (text.size() > max) text.truncate(max);
  return text;
}

// A text member ("" or none when missing or null); any other type fails the reply.
QString textOf(const Json& object, const char* key) {
  return bounded(JsonRead::text(object, key), UpgradeManifest::kMaxTextLength);
}

std::optional<QString> optTextOf(const Json& object, const char* key) {
  auto value = JsonRead::optText(object, key);
  // Only a present value is cut; none stays none, so callers can tell it from an empty text.
  if (value) *value = bounded(*value, UpgradeManifest::kMaxTextLength);
  return value;
}

// A boolean member; missing or null gives the fallback.
bool boolOf(const Json& object, const char* key, bool fallback) {
  const Json* value = JsonRead::find(object, key);
  if (!value || value->is_null()) return fallback;
  if (!value->is_boolean()) throw JsonTypeError(QString::fromLatin1(key), QStringLiteral("expected a boolean, got ") + JsonRead::typeName(*value));
  return value->get<bool>();
}

// A list member of objects; missing or null gives an empty list.
const Json* listOf(const Json& object, const char* key) {
  const Json* value = JsonRead::find(object, key);
  // Null counts as missing, so callers test one pointer for both.
  if (!value || value->is_null()) return nullptr;
  if (!value->is_array()) throw JsonTypeError(QString::fromLatin1(key), QStringLiteral("expected a list, got ") + JsonRead::typeName(*value));
  return value;
}

void requireObject(const Json& value, const QString& where) {
  if (!value.is_object()) throw JsonTypeError(where, QStringLiteral("expected an object, got ") + JsonRead::typeName(value));
}

// Artifacts with a url, at most kMaxArtifacts of them.
QList<UpgradeArtifact> artifactsOf(const Json& object, const char* key, bool tvForm) {
  QList<UpgradeArtifact> out;
  const Json* list = listOf(object, key);
  if (!list) return out;
  // The cap counts kept artifacts, not items seen. With a cap of 2, the items a, one without url,
  // b, c give a and b, and c is not looked at, not even for its types.
  for (std::size_t i = 0; i < list->size() && out.size() < UpgradeManifest::kMaxArtifacts; ++i) {
    const Json& item = (*list)[i];
    try {
      requireObject(item, QString());
      UpgradeArtifact artifact = UpgradeManifest::artifactFromJson(item);
      // Dropped only after reading, so a wrongly typed arch or format still fails a TV release.
      if (tvForm) {
        artifact.arch.reset();
        artifact.format.reset();
      }
      if (!artifact.url.isEmpty()) out.append(std::move(artifact));
    } catch (const JsonTypeError& e) {
      // The readers below know only their own member; the list's key and the index are added here,
      // so that the error can point at the item.
      throw e.inList(QString::fromLatin1(key), qsizetype(i));
    }
  }
  return out;
}

}  // namespace

UpgradeArtifact UpgradeManifest::artifactFromJson(const Json& object) {
  UpgradeArtifact artifact;
  artifact.type = textOf(object, "type");
  artifact.url = textOf(object, "url");
  artifact.sha256 = optTextOf(object, "sha256");
  artifact.arch = optTextOf(object, "arch");
  artifact.format = optTextOf(object, "format");
  return artifact;
}

Json UpgradeManifest::artifactToJson(const UpgradeArtifact& artifact) {
  Json out = Json::object();
  out["type"] = artifact.type.toStdString();
  out["url"] = artifact.url.toStdString();
  // Optional members are left out when absent, so reading the result back gives none again and not
  // an empty text.
  if (artifact.sha256) out["sha256"] = artifact.sha256->toStdString();
  if (artifact.arch) out["arch"] = artifact.arch->toStdString();
  if (artifact.format) out["format"] = artifact.format->toStdString();
  return out;
}

// Takes a list of objects or one plain text; any other kind of value gives no lines. Bad items are
// skipped without an error, so a flawed note does not cost the user the offer.
QList<ReleaseNoteLine> UpgradeManifest::releaseNotesFromJson(const Json& value) {
  QList<ReleaseNoteLine> lines;
  if (value.is_array()) {
    for (const Json& item : value) {
      if (lines.size() >= kMaxChangelogLines) break;
      if (!item.is_object()) continue;
      ReleaseNoteLine line;
      const Json* text = JsonRead::find(item, "text");
      if (text && text->is_string()) line.text = bounded(QString::fromStdString(text->get<std::string>()), kMaxLineLength);
      const Json* highlight = JsonRead::find(item, "highlight");
      // Only a real boolean true counts; 1 or "true" leaves the line plain.
      line.highlight = highlight && highlight->is_boolean() && highlight->get<bool>();
      if (!line.text.isEmpty()) lines.append(std::move(line));
    }
  } else if (value.is_string()) {
    // Split lazily: a text of millions of line breaks must not become millions of strings.
    const std::string& text = value.get_ref<const std::string&>();
    std::size_t start = 0;
    while (start <= text.size() && lines.size() < kMaxChangelogLines) {
      // Stops at either character, so "a\r\nb" gives "a", then an empty piece between the two
      // breaks that is skipped below, then "b". Cutting at bytes is sound because neither value
      // occurs inside a multi-byte UTF-8 character.
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const QString line = QString::fromUtf8(text.data() + start, qsizetype(end - start));
      // Trimmed only for the test: a kept line retains its indentation.
      if (!line.trimmed().isEmpty()) lines.append(ReleaseNoteLine{bounded(line, kMaxLineLength), false});
      // The last piece ends at the text's end, not at a break, so there is nothing left to step
      // over.
      if (end == text.size()) break;
      start = end + 1;
    }
  }
  return lines;
}

TvRelease UpgradeManifest::tvReleaseFromJson(const Json& object) {
  TvRelease release;
  release.channel = textOf(object, "channel");
  release.version = textOf(object, "version");
  release.minVersion = textOf(object, "min_version");
  release.artifacts = artifactsOf(object, "artifacts", true);
  return release;
}

Json UpgradeManifest::tvReleaseToJson(const TvRelease& release) {
  Json artifacts = Json::array();
  for (const UpgradeArtifact& a : release.artifacts) artifacts.push_back(artifactToJson(a));
  Json out = Json::object();
  out["channel"] = release.channel.toStdString();
  out["version"] = release.version.toStdString();
  out["min_version"] = release.minVersion.toStdString();
  out["artifacts"] = std::move(artifacts);
  return out;
}

// The whole reply is read before has_update decides anything, so a type error in "tv" or "latest"
// fails it even when no update is announced.
UpgradeCheckReply UpgradeManifest::parseCheckReply(const Json& data, const QString& localVersion) {
  UpgradeCheckReply reply;
  if (data.is_null()) return reply;
  requireObject(data, QStringLiteral("data"));
  if (const Json* tv = listOf(data, "tv")) {
    for (std::size_t i = 0; i < tv->size() && reply.tvReleases.size() < kMaxTvReleases; ++i) {
      try {
        requireObject((*tv)[i], QString());
        TvRelease release = tvReleaseFromJson((*tv)[i]);
        // A release without a version is dropped quietly and does not use up the cap.
        if (!release.version.isEmpty()) reply.tvReleases.append(std::move(release));
      } catch (const JsonTypeError& e) {
        throw e.inList(QStringLiteral("tv"), qsizetype(i));
      }
    }
  }
  const bool hasUpdate = boolOf(data, "has_update", false);
  UpgradeInfo info;
  info.force = boolOf(data, "force_update", false);
  // The provider may leave out the version; the one sent with the request then stands in for it.
  info.currentVersion = bounded(JsonRead::text(data, "current_version", localVersion), kMaxTextLength);
  const Json* latest = JsonRead::find(data, "latest");
  if (latest && !latest->is_null()) {
    requireObject(*latest, QStringLiteral("latest"));
    info.latestVersion = textOf(*latest, "version");
    (void)optTextOf(*latest, "min_version");  // read for its type; this client does not use it
    info.officialWeb = optTextOf(*latest, "official_web");
    if (const Json* changelog = JsonRead::find(*latest, "changelog")) info.changelog = releaseNotesFromJson(*changelog);
    info.artifacts = artifactsOf(*latest, "artifacts", false);
  }
  // Without has_update the details are read but not handed out, while the TV releases are returned
  // either way.
  if (hasUpdate) reply.offer = std::move(info);
  return reply;
}

bool UpgradeManifest::hasInstallSource(const UpgradeInfo& info, UpdateStrategy strategy) {
  // A web page serves any strategy, as the user can install from there by hand; it settles the
  // question before the artifacts are looked at.
  if (info.officialWeb && !info.officialWeb->isEmpty()) return true;
  for (const UpgradeArtifact& a : info.artifacts) {
    if (a.url.isEmpty()) continue;
    // The type has to suit the way this build is updated: with downloadAndRun, an offer holding
    // only an "appstore" artifact gives false.
    switch (strategy) {
      case UpdateStrategy::appstore:
        if (a.type == QLatin1String("appstore")) return true;
        break;
      case UpdateStrategy::playstore:
        if (a.type == QLatin1String("playstore")) return true;
        break;
      case UpdateStrategy::downloadAndRun:
        if (a.type == QLatin1String("direct") || a.type == QLatin1String("pan")) return true;
        break;
    }
  }
  return false;
}

std::optional<UpgradeArtifact> UpgradeManifest::firstOfType(const UpgradeInfo& info, const QString& type) {
  // The provider's order decides between several artifacts of one type.
  for (const UpgradeArtifact& a : info.artifacts)
    if (a.type == type) return a;
  return std::nullopt;
}

bool UpgradeManifest::isSha256(const QString& text) {
  // Anchored, so the whole text must be 64 hex digits, the 32 bytes of a digest; 63 or 65 digits,
  // or a digest with text around it, fail. Built once and reused.
  static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{64}")));
  return hex.match(text).hasMatch();
}

QString UpgradeManifest::distributionKey(const QString& distributionName) {
  // The one name the provider spells differently; others are sent as they are.
  if (distributionName == QLatin1String("macos_developer_id")) return QStringLiteral("macos_developerid");
  return distributionName;
}

}  // namespace vosk
