/*
 * Keeps the current configuration as an immutable snapshot and announces each replacement. A
 * refresh parses the server's answer, publishes it and then stores its JSON; on failure the stored
 * copy is parsed by the same route. The constructor installs a default configuration, so config_
 * is never null.
 */
#include "app/service/data/site_config_service.h"

#include "app/foundation/local_storage.h"
#include "app/service/transport/api_exception.h"
#include "app/service/data/config_api.h"
#include "app/service/service_log.h"

#include <QPointer>

namespace vosk {

SiteConfigService::SiteConfigService(ConfigApi* api, LocalStorage* storage, QObject* parent)
    : QObject(parent), api_(api), storage_(storage), config_(std::make_shared<const SiteConfig>()) {}

QCoro::Task<void> SiteConfigService::refresh() {
  QPointer<SiteConfigService> self(this);
  std::exception_ptr failure;
  try {
    const Json data = co_await api_->site();
    // The service may have been destroyed during the await, so no member is touched before this
    // check.
    if (!self) co_return;
    setConfig(SiteConfig::fromJson(data));
    setLoaded(true);
    if (storage_) co_await storage_->write(QString::fromLatin1(kCacheKey), QString::fromUtf8(JsonText::compact(data)));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  ServiceLog::error(QStringLiteral("SiteConfigService.refresh failed"), errorText(failure));
  // The flag tells how the last refresh ended, so it stays false even when the cache supplies a
  // configuration.
  setLoaded(false);
  loadCache();
}

void SiteConfigService::loadCache() {
  if (!storage_) return;
  const QString text = storage_->readString(QString::fromLatin1(kCacheKey));
  if (text.isEmpty()) return;
  const auto decoded = JsonText::parse(text.toUtf8());
  if (!decoded || !decoded->is_object()) return;
  try {
    setConfig(SiteConfig::fromJson(*decoded));
  } catch (const std::exception&) {
    // a cached copy a newer build cannot read is ignored
  }
}

void SiteConfigService::setConfig(SiteConfig config) {
  // A new object replaces the old one, so holders of the earlier pointer keep an unchanged
  // configuration.
  config_ = std::make_shared<const SiteConfig>(std::move(config));
  emit configChanged();
}

void SiteConfigService::setLoaded(bool loaded) {
  if (loaded_ == loaded) return;
  loaded_ = loaded;
  emit loadedChanged();
}

}  // namespace vosk
