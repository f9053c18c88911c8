/*
 * Shows toasts from text keys or from a caught failure, and maps a ticket's two status numbers to
 * a label key and a colour name.
 */
#include "app/support/tickets/ticket_feedback.h"

#include "app/foundation/error_reports.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/transport/api_errors.h"

namespace vosk {

namespace {
void show(AppToastType type, const char* key) { UiHost::instance().toast(type, TextLookup::text(QString::fromLatin1(key))); }
}  // namespace

void TicketFeedback::info(const char* key) { show(AppToastType::info, key); }
void TicketFeedback::warning(const char* key) { show(AppToastType::warning, key); }
void TicketFeedback::success(const char* key) { show(AppToastType::success, key); }

void TicketFeedback::error(std::exception_ptr failure) {
  UiHost::instance().toast(AppToastType::error, ApiErrors::messageOf(failure));
  ErrorReports::captureUnexpected(failure);
}

// The order of the tests decides: status 1 wins over the reply status, so (1, 1) is closed. (0, 1)
// awaits the user, and whatever is left, such as (0, 0), awaits staff.
TicketStatusLabel TicketStatusLabel::of(qint64 status, qint64 replyStatus) {
  if (status == 1) return {QStringLiteral("tickets.status.closed"), QStringLiteral("textSecondary")};
  if (replyStatus == 1) return {QStringLiteral("tickets.status.awaitingYou"), QStringLiteral("primary")};
  return {QStringLiteral("tickets.status.awaitingStaff"), QStringLiteral("accent")};
}

}  // namespace vosk
