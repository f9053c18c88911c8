/*
 * Shows the referral screens' toasts through the shared UI host and raises the generic request
 * failure; a caught error is shown to the user first and only then passed on for reporting.
 */
#include "app/referral/referral_errors.h"

#include "app/foundation/error_reports.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/transport/api_exception.h"

namespace vosk {

void ReferralErrors::showError(std::exception_ptr error) {
  UiHost::instance().toast(AppToastType::error, ErrorReports::messageOf(error));
  // Reporting is separate from the toast, so a failure that the filter drops has still been shown
  // to the user.
  ErrorReports::captureUnexpected(error);
}

void ReferralErrors::success(const QString& text) { UiHost::instance().toast(AppToastType::success, text); }
void ReferralErrors::info(const QString& text) { UiHost::instance().toast(AppToastType::info, text); }
void ReferralErrors::error(const QString& text) { UiHost::instance().toast(AppToastType::error, text); }

void ReferralErrors::throwRefused() { throw ApiException(TextLookup::text(QStringLiteral("error.generic"))); }

}  // namespace vosk
