#pragma once
// The core-configuration family: the base-configuration bundle and the rule-set manifest and
// downloads, with demo data that tests replace.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vosk::sim {

class ProviderServer;

class CoreConfigRoutes {
 public:
  static constexpr const char* kFetchPath = "/api/v1/app/core-config/fetch";
  static constexpr const char* kManifestPath = "/api/v1/app/rule-set/manifest";
  static constexpr const char* kDownloadPath = "/api/v1/app/rule-set/download";

  // Registers the routes on the server; the object must outlive the server's use of them.
  explicit CoreConfigRoutes(ProviderServer& server);

  // The `configs` object of the fetch reply (region → stack → text or object).
  nlohmann::ordered_json configs;

  // Rule sets the service offers: the manifest lists each with the SHA-256 of its bytes.
  void setRuleSet(const QString& tag, const QByteArray& bytes);
  void removeRuleSet(const QString& tag);
  // Overrides for tests: the manifest's hash for a tag, and the literal `content` text sent.
  QMap<QString, QString> manifestHashOverride;
  QMap<QString, QString> contentOverride;

  static QByteArray demoRuleSet(const QString& tag);  // a small, well-formed rule-set file

 private:
  QMap<QString, QByteArray> ruleSets_;
};

}  // namespace vosk::sim
