/*
 * Hands the six-digit code to the submit callback and turns the outcome into a close value, a
 * toast or a field error. busy_ blocks a second send while one is running, and closed_ blocks any
 * send after a close was asked for, so submitAsync() emits closeRequested at most once. The prompt
 * may be deleted during a request; the rest of the coroutine then touches no member.
 */
#include "app/account/totp_login_prompt.h"

#include "app/foundation/error_reports.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/transport/api_errors.h"
#include "app/service/transport/api_exception.h"

#include <QPointer>
#include <QVariant>

namespace vosk {

TotpLoginPrompt::TotpLoginPrompt(Submit submit, QObject* parent) : QObject(parent), submit_(std::move(submit)) {}

void TotpLoginPrompt::setCode(const QString& text) {
  QString digits;
  // Other characters are dropped, not refused: "12 34-567" becomes 123456.
  for (const QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < kDigits) digits.append(c);
  setError(QString());
  if (digits == code_) return;
  code_ = digits;
  emit codeChanged();
}

void TotpLoginPrompt::setError(const QString& error) {
  if (error_ == error) return;
  error_ = error;
  emit errorChanged();
}

void TotpLoginPrompt::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit busyChanged();
}

void TotpLoginPrompt::submit() {
  QCoro::Task<void> started = submitAsync();
  Q_UNUSED(started);
}

QCoro::Task<void> TotpLoginPrompt::submitAsync() {
  if (busy_ || closed_) co_return;
  const QString code = code_.trimmed();
  if (code.size() != kDigits) {
    setError(TextLookup::text(QStringLiteral("login.totp.invalid")));
    co_return;
  }
  setError(QString());
  setBusy(true);
  QPointer<TotpLoginPrompt> self(this);
  std::exception_ptr failure;
  try {
    { auto next = submit_(code); co_await std::move(next); }
  } catch (...) {
    failure = std::current_exception();
  }
  // The prompt may have gone during the wait, so this check comes before the first member access.
  if (!self) co_return;
  if (!failure) {
    closed_ = true;
    emit closeRequested(true);
    co_return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const DeviceLimitException&) {
    deviceLimit_ = failure;
    closed_ = true;
    emit closeRequested(kDeviceLimitResult);
    co_return;
  } catch (...) {
  }
  UiHost::instance().toast(AppToastType::error, ApiErrors::messageOf(failure));
  ErrorReports::captureUnexpected(failure);
  setBusy(false);
}

}  // namespace vosk
