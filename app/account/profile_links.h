#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace vosk {

class AppConfigBundleService;

// The profile's outward links (web site, terms, privacy) from the remote configuration with
// built-in fallbacks (deployment settings), and their opening in the system browser. Only
// http and https addresses are opened.
class ProfileLinks {
 public:
  // Build settings of the built-in addresses.
  static constexpr const char* kWebsiteSetting = "brand.website_url";
  static constexpr const char* kTermsSetting = "brand.terms_url";
  static constexpr const char* kPrivacySetting = "brand.privacy_url";

  using Opener = std::function<bool(const QUrl&)>;

  static QString builtInWebsite();
  static QString builtInTerms();
  static QString builtInPrivacy();

  // `app.brand.website_urls` (an object, or JSON text of one) by region key "CN" or "DEFAULT".
  static std::optional<QString> websiteUrl(const AppConfigBundleService* bundle, bool regionIsCn);
  static QString termsUrl(const AppConfigBundleService* bundle);
  static QString privacyUrl(const AppConfigBundleService* bundle);

  // True for a parsable http(s) address with a host.
  static bool openable(const QString& address);

  // Asks first; a refused, unopenable or failed address shows `profile.website.failed`.
  static QCoro::Task<void> openExternal(QString address, Opener opener);
  // The legal links open at once; any failure shows `profile.not_configured`.
  static void openLegal(const QString& address, const Opener& opener);

  // QDesktopServices::openUrl.
  static Opener systemOpener();
};

}  // namespace vosk
