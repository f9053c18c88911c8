#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace vosk {

class AppConfigBundleService;
class LocalStorage;
class SiteConfigService;

// The dialogs the boot may stop at: the legal consent on the first start, and the site's urgent
// notice until the user chose not to see it again. Both are the shared dialog over the UiHost.
class BootDialogs {
 public:
  static constexpr const char* kConsentKey = "legal.consent_accepted";
  static constexpr const char* kUrgentDismissedKey = "urgent_notice_dismissed";
  static constexpr const char* kConsentBodyUrl = "qrc:/shell/qml/boot/LegalConsentBody.qml";

  // Asks once per installation. Accepting stores the consent; refusing runs `quit` (ending the
  // process) and the boot goes no further. Without a window to ask in, nothing is stored and
  // the boot goes on: the next start asks.
  static QCoro::Task<void> ensureLegalConsent(LocalStorage* storage, AppConfigBundleService* bundle,
                                              std::function<void()> quit);
  // Shows the site configuration's urgent notice unless this notice was dismissed for good.
  // Only "don't show again" dismisses it; OK, or no window to show it in, leave it for the next
  // start.
  static QCoro::Task<void> showUrgentNotice(LocalStorage* storage, SiteConfigService* site);

  // The stored key of a notice: stable across runs and builds.
  static QString noticeKey(const QString& title, const QString& content);
};

}  // namespace vosk
