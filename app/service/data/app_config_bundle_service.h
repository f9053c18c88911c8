#pragma once
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

namespace vosk {

class ConfigApi;
class LocalStorage;

// The remote configuration bundle: a flat map of dotted keys read through typed accessors. A
// successful refresh replaces the map and keeps a copy in `config.bundle_cache`; a failed one
// falls back to that copy only while nothing was received in this run.
class AppConfigBundleService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
 public:
  static constexpr const char* kCacheKey = "config.bundle_cache";

  AppConfigBundleService(ConfigApi* api, LocalStorage* storage, QObject* parent = nullptr);

  const Json& items() const { return items_; }
  bool loaded() const { return loaded_; }

  // Never throw.
  QCoro::Task<void> refresh();
  QCoro::Task<void> refreshFull();
  void loadCache();

  // The value of a key, or null.
  Json item(const QString& key) const;
  std::optional<QString> speedtestUrl() const;
  // A flag item with its default for an absent key.
  bool flagOf(const QString& key, bool absent) const;

  static std::optional<QString> nonEmptyString(const Json& value);
  // A list as is, or a non-empty text that decodes to a list; anything else none.
  static std::optional<Json> readList(const Json& value);
  static bool flag(const Json& value);

 signals:
  void itemsChanged();
  void loadedChanged();

 private:
  void setItems(Json items);
  void setLoaded(bool loaded);

  ConfigApi* api_;
  LocalStorage* storage_;
  Json items_ = Json::object();
  bool loaded_ = false;
};

}  // namespace vosk
