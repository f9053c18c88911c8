/*
 * Shows the outcome of an account request as a toast. A failure takes its message from the
 * exception, which is then passed to ErrorReports as well; the other texts are looked up by key.
 */
#include "app/account/profile_feedback.h"

#include "app/foundation/error_reports.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

namespace vosk {

void ProfileFeedback::failed(std::exception_ptr failure) {
  UiHost::instance().toast(AppToastType::error, ErrorReports::messageOf(failure));
  ErrorReports::captureUnexpected(failure);
}

void ProfileFeedback::refused() {
  UiHost::instance().toast(AppToastType::error, TextLookup::text(QStringLiteral("error.generic")));
}

void ProfileFeedback::success(const char* key) {
  UiHost::instance().toast(AppToastType::success, TextLookup::text(QString::fromLatin1(key)));
}

}  // namespace vosk
