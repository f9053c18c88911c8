#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vosk {

class ConfigBundleSource;
class HttpClient;
class LocalStorage;
class RuleSetApi;

// One configured rule set of the bundle's app.rule_sets.
struct RuleSetEntry {
  QString tag;
  QString url;
  QString sha256;  // lower case; empty when none was given
  friend bool operator==(const RuleSetEntry&, const RuleSetEntry&) = default;
};

// Keeps the core's rule-set files current: seeds them from the application's assets, downloads
// newer ones into a staging folder (verified, written aside and moved in whole), and at each
// connect copies the staged files into the folder the core reads.
class RuleSetSync : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kThrottleMs = 30 * 60 * 1000;
  // A settings key for tests: configured downloads over plain http to a loopback host.
  static constexpr const char* kAllowLoopbackHttpSetting = "rule_sets.allow_loopback_http";

  RuleSetSync(LocalStorage& storage, RuleSetApi* api, ConfigBundleSource* bundle, QObject* parent = nullptr);
  ~RuleSetSync() override;

  // The folder the core reads (the support folder unless set) and where the assets are listed.
  void setBaseFolder(const QString& folder) { baseOverride_ = folder; baseFolder_.reset(); stagingFolder_.reset(); }
  void setAssetFolder(const QString& folder) { assetFolder_ = folder; }
  HttpClient& http() { return *http_; }

  QCoro::Task<void> seedFromAssetsSafe();
  QCoro::Task<void> seedFromAssets();
  QList<RuleSetEntry> configuredSets() const;
  static QList<RuleSetEntry> parseEntries(const nlohmann::json& value);
  QCoro::Task<void> refresh(QList<RuleSetEntry> configured);
  QCoro::Task<void> promoteStaged();

  static bool hasContent(const QByteArray& bytes) { return bytes.size() > 16; }
  // Lower-case hex SHA-256 of the file; throws when it cannot be read.
  static QString fileSha256(const QString& path);
  QStringList assetNames() const;

  QString stagingFolder();  // resolved (created) on use; throws when no folder can be made
  QString baseFolder();

 private:
  bool throttled(const QString& tag) const;
  void recordAttempt(const QString& tag, bool ok);
  QCoro::Task<bool> downloadViaApi(QString tag, QString expected, QString staging);
  QCoro::Task<void> syncConfigured(QList<RuleSetEntry> entries);
  QCoro::Task<void> syncEntry(RuleSetEntry entry, QString staging);
  bool urlAllowed(const QString& url) const;

  LocalStorage& storage_;
  RuleSetApi* api_;
  ConfigBundleSource* bundle_;
  HttpClient* http_;
  QString baseOverride_;
  QString assetFolder_ = QStringLiteral(":/assets/rule_sets");
  std::optional<QString> baseFolder_;
  std::optional<QString> stagingFolder_;
};

}  // namespace vosk
