#include "app/binding/boot_dialogs.h"

#include <QPointer>

#include "app/account/profile_links.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/site_config_service.h"
#include "app/shell/common/completion.h"

namespace vosk {
namespace {

// FNV-1a over the UTF-8 bytes: the same number for the same text in every run.
quint32 stableHash(const QString& text) {
  quint32 h = 2166136261u;
  for (const char c : text.toUtf8()) {
    h ^= static_cast<quint8>(c);
    h *= 16777619u;
  }
  return h;
}

// The boot stays where it is for good (the process is ending).
QCoro::Task<void> never() {
  Completion<bool> pending;
  co_await pending;
}

}  // namespace

QString BootDialogs::noticeKey(const QString& title, const QString& content) {
  return QString::number(stableHash(title)) + QLatin1Char('_') + QString::number(stableHash(content));
}

QCoro::Task<void> BootDialogs::ensureLegalConsent(LocalStorage* storage, AppConfigBundleService* bundle,
                                                  std::function<void()> quit) {
  if (!storage || storage->readBool(QString::fromLatin1(kConsentKey), false)) co_return;
  UiHost& ui = UiHost::instance();
  if (!ui.hasNavigator()) co_return;
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("legal.consent.title"));
  options.confirmLabel = TextLookup::text(QStringLiteral("legal.consent.accept"));
  options.cancelLabel = TextLookup::text(QStringLiteral("legal.consent.refuse"));
  options.contentUrl = QString::fromLatin1(kConsentBodyUrl);
  // The same addresses the profile's legal links open: the bundle's, else the built-in ones.
  options.contentProperties = QVariantMap{{QStringLiteral("termsUrl"), ProfileLinks::termsUrl(bundle)},
                                          {QStringLiteral("privacyUrl"), ProfileLinks::privacyUrl(bundle)}};
  // An action makes the dialog modal: neither a tap outside nor the back key closes it.
  options.action = []() -> QCoro::Task<void> { co_return; };
  const bool accepted = co_await ui.confirm(std::move(options));
  if (!accepted) {
    AppLogger::info(QStringLiteral("legal consent refused: quitting"));
    if (quit) quit();
    co_await never();
    co_return;
  }
  co_await storage->write(QString::fromLatin1(kConsentKey), true);
}

QCoro::Task<void> BootDialogs::showUrgentNotice(LocalStorage* storage, SiteConfigService* site) {
  if (!storage || !site) co_return;
  const auto config = site->config();
  if (!config || !config->urgentNotice) co_return;
  const UrgentNotice notice = *config->urgentNotice;
  const QString key = noticeKey(notice.title, notice.content);
  if (storage->readString(QString::fromLatin1(kUrgentDismissedKey)) == key) co_return;
  UiHost& ui = UiHost::instance();
  if (!ui.hasNavigator()) co_return;
  ConfirmOptions options;
  options.title = notice.title;
  options.body = notice.content;
  options.confirmLabel = TextLookup::text(QStringLiteral("common.ok"));
  options.cancelLabel = TextLookup::text(QStringLiteral("common.dontShowAgain"));
  // Modal, so that only the two buttons answer: a tap outside is not "don't show again".
  options.action = []() -> QCoro::Task<void> { co_return; };
  const bool ok = co_await ui.confirm(std::move(options));
  if (!ok) co_await storage->write(QString::fromLatin1(kUrgentDismissedKey), key);
}

}  // namespace vosk
