/*
 * Fetches the configuration map, keeps it in memory and answers typed lookups from it. refresh()
 * also writes the map to local storage, and loadCache() brings that copy back when a refresh fails
 * with nothing in memory. Both coroutines watch the service through a QPointer, since it may be
 * destroyed while they wait.
 */
#include "app/service/data/app_config_bundle_service.h"

#include "app/foundation/local_storage.h"
#include "app/service/transport/api_exception.h"
#include "app/service/data/config_api.h"
#include "app/service/models/json_read.h"
#include "app/service/service_log.h"

#include <QPointer>

namespace vosk {

AppConfigBundleService::AppConfigBundleService(ConfigApi* api, LocalStorage* storage, QObject* parent)
    : QObject(parent), api_(api), storage_(storage) {}

QCoro::Task<void> AppConfigBundleService::refresh() {
  QPointer<AppConfigBundleService> self(this);
  std::exception_ptr failure;
  try {
    const Json data = co_await api_->bundle();
    if (!self) co_return;
    const Json* items = JsonRead::find(data, "items");
    // A reply without an `items` object leaves the map and the stored copy as they were, yet still
    // counts as loaded.
    if (items && items->is_object()) {
      setItems(*items);
      if (storage_) co_await storage_->write(QString::fromLatin1(kCacheKey), QString::fromUtf8(JsonText::compact(*items)));
      // The write suspends too, so the service has to be checked again before its members are
      // touched.
      if (!self) co_return;
    }
    setLoaded(true);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  ServiceLog::error(QStringLiteral("AppConfigBundleService.refresh failed"), errorText(failure));
  setLoaded(false);
  loadCache();
}

// Unlike refresh(), this writes no copy to storage, and a failure changes neither the map nor
// `loaded_`.
QCoro::Task<void> AppConfigBundleService::refreshFull() {
  QPointer<AppConfigBundleService> self(this);
  std::exception_ptr failure;
  try {
    const Json data = co_await api_->bundleFull();
    if (!self) co_return;
    const Json* items = JsonRead::find(data, "items");
    if (items && items->is_object()) setItems(*items);
    setLoaded(true);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  ServiceLog::error(QStringLiteral("AppConfigBundleService.refreshFull failed"), errorText(failure));
}

void AppConfigBundleService::loadCache() {
  // A map that already has entries wins over the stored copy, which may be older.
  if (!items_.empty() || !storage_) return;
  const QString text = storage_->readString(QString::fromLatin1(kCacheKey));
  if (text.isEmpty()) return;
  const auto decoded = JsonText::parse(text.toUtf8());
  if (decoded && decoded->is_object()) setItems(*decoded);
}

Json AppConfigBundleService::item(const QString& key) const {
  const Json* v = JsonRead::find(items_, key.toUtf8().constData());
  return v ? *v : Json();
}

std::optional<QString> AppConfigBundleService::speedtestUrl() const {
  return nonEmptyString(item(QStringLiteral("app.connection.speedtest_url")));
}

// `absent` counts only when the key is not found; a value that is found goes through flag().
bool AppConfigBundleService::flagOf(const QString& key, bool absent) const {
  const Json* v = JsonRead::find(items_, key.toUtf8().constData());
  return v ? flag(*v) : absent;
}

std::optional<QString> AppConfigBundleService::nonEmptyString(const Json& value) {
  return JsonRead::asNonEmptyText(&value);
}

std::optional<Json> AppConfigBundleService::readList(const Json& value) {
  // The list [1,2] and the text "[1,2]" give the same result; an empty text, the text "{}" or the
  // number 5 give none.
  if (value.is_array()) return value;
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  const auto decoded = JsonText::parse(QByteArray::fromStdString(value.get_ref<const std::string&>()));
  if (decoded && decoded->is_array()) return *decoded;
  return std::nullopt;
}

bool AppConfigBundleService::flag(const Json& value) { return JsonRead::asFlag(&value); }

// Signals on every call, even for an equal map, whereas setLoaded() signals only a change.
void AppConfigBundleService::setItems(Json items) {
  items_ = std::move(items);
  emit itemsChanged();
}

void AppConfigBundleService::setLoaded(bool loaded) {
  if (loaded_ == loaded) return;
  loaded_ = loaded;
  emit loadedChanged();
}

}  // namespace vosk
