/*
 * Turns message keys into text and shows it as toasts of different types through the shared
 * UiHost, while showError() takes its text from a caught exception instead of a key.
 */
#include "app/store/store_feedback.h"

#include "app/foundation/error_reports.h"
#include "app/foundation/ui_host.h"

namespace vosk {

QString StoreFeedback::text(const char* key, const TextLookup::Params& params) {
  return TextLookup::text(QString::fromLatin1(key), params);
}

void StoreFeedback::success(const char* key, const TextLookup::Params& params) {
  UiHost::instance().toast(AppToastType::success, text(key, params));
}

void StoreFeedback::info(const char* key) { UiHost::instance().toast(AppToastType::info, text(key)); }

void StoreFeedback::warning(const char* key, const TextLookup::Params& params) {
  UiHost::instance().toast(AppToastType::warning, text(key, params));
}

void StoreFeedback::error(const char* key) { UiHost::instance().toast(AppToastType::error, text(key)); }

void StoreFeedback::showError(std::exception_ptr failure) {
  // The toast comes first and for every failure, whatever the reporter then does with the same
  // exception.
  UiHost::instance().toast(AppToastType::error, ErrorReports::messageOf(failure));
  ErrorReports::captureUnexpected(failure);
}

}  // namespace vosk
