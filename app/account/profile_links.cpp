/*
 * Decides which website, terms and privacy addresses to use and opens addresses through an opener
 * supplied by the caller. They come from the configuration bundle; terms and privacy fall back to
 * the built-in values, while a missing website gives nullopt and leaves the choice to the caller.
 * Both open methods check openable() before they hand an address to the opener.
 */
#include "app/account/profile_links.h"

#include "app/foundation/build_settings.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/app_config_bundle_service.h"

#include <QDesktopServices>

namespace vosk {
namespace {

std::optional<QString> entry(const Json& object, const char* key) {
  const auto it = object.find(key);
  // A wrong type or an empty string counts as absent, so the caller can move on to its next
  // choice.
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

QString configured(const AppConfigBundleService* bundle, const char* key, const QString& fallback) {
  if (!bundle) return fallback;
  return AppConfigBundleService::nonEmptyString(bundle->item(QString::fromLatin1(key))).value_or(fallback);
}

}  // namespace

QString ProfileLinks::builtInWebsite() {
  return BuildSettings::string(QString::fromLatin1(kWebsiteSetting), QStringLiteral("https://www.voskvpn.example/"));
}
QString ProfileLinks::builtInTerms() {
  return BuildSettings::string(QString::fromLatin1(kTermsSetting), QStringLiteral("https://www.voskvpn.example/terms/"));
}
QString ProfileLinks::builtInPrivacy() {
  return BuildSettings::string(QString::fromLatin1(kPrivacySetting), QStringLiteral("https://www.voskvpn.example/privacy/"));
}

std::optional<QString> ProfileLinks::websiteUrl(const AppConfigBundleService* bundle, bool regionIsCn) {
  if (!bundle) return std::nullopt;
  Json value = bundle->item(QStringLiteral("app.brand.website_urls"));
  // The setting may be an object or the same object written as JSON text.
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.empty()) return std::nullopt;
    // With exceptions off, bad JSON yields a discarded value, which the is_object test below
    // rejects.
    value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  }
  if (!value.is_object()) return std::nullopt;
  // An empty or absent CN entry falls through to DEFAULT, even for that region.
  if (regionIsCn)
    if (auto cn = entry(value, "CN")) return cn;
  return entry(value, "DEFAULT");
}

QString ProfileLinks::termsUrl(const AppConfigBundleService* bundle) {
  return configured(bundle, "app.brand.tos_url", builtInTerms());
}

QString ProfileLinks::privacyUrl(const AppConfigBundleService* bundle) {
  return configured(bundle, "app.brand.privacy_url", builtInPrivacy());
}

bool ProfileLinks::openable(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QCoro::Task<void> ProfileLinks::openExternal(QString address, Opener opener) {
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("profile.external_link.title"));
  options.body = TextLookup::text(QStringLiteral("profile.external_link.body"));
  options.confirmLabel = TextLookup::text(QStringLiteral("profile.external_link.open"));
  options.cancelLabel = TextLookup::text(QStringLiteral("common.cancel"));
  // Cancelling ends quietly. After a yes, an address that is not openable, an empty opener and an
  // opener returning false all lead to the same error toast; the opener is called last, so it only
  // gets addresses that passed openable().
  const bool confirmed = co_await UiHost::instance().confirm(std::move(options));
  if (!confirmed) co_return;
  // Configuration from the service decides the address: anything but a web page (file:,
  // custom schemes that start programs) stays closed.
  if (!openable(address) || !opener || !opener(QUrl(address)))
    UiHost::instance().toast(AppToastType::error, TextLookup::text(QStringLiteral("profile.website.failed")));
}

void ProfileLinks::openLegal(const QString& address, const Opener& opener) {
  // No confirmation is asked here, and an unusable address or an empty opener is reported as not
  // configured, with an info toast instead of an error.
  if (address.isEmpty() || !openable(address) || !opener) {
    UiHost::instance().toast(AppToastType::info, TextLookup::text(QStringLiteral("profile.not_configured")));
    return;
  }
  opener(QUrl(address));
}

ProfileLinks::Opener ProfileLinks::systemOpener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

}  // namespace vosk
