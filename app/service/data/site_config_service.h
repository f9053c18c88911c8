#pragma once
#include "app/service/models/site_config.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

namespace vosk {

class ConfigApi;
class LocalStorage;

// The service's site configuration, with the last good answer kept in `config.site_cache` and
// used again when a refresh fails.
class SiteConfigService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  Q_PROPERTY(QString currencySymbol READ currencySymbol NOTIFY configChanged)
 public:
  static constexpr const char* kCacheKey = "config.site_cache";

  SiteConfigService(ConfigApi* api, LocalStorage* storage, QObject* parent = nullptr);

  std::shared_ptr<const SiteConfig> config() const { return config_; }
  bool loaded() const { return loaded_; }
  QString currencySymbol() const { return config_->currencySymbol; }

  QCoro::Task<void> refresh();  // never throws
  void loadCache();

 signals:
  void configChanged();
  void loadedChanged();

 private:
  void setConfig(SiteConfig config);
  void setLoaded(bool loaded);

  ConfigApi* api_;
  LocalStorage* storage_;
  std::shared_ptr<const SiteConfig> config_;
  bool loaded_ = false;
};

}  // namespace vosk
