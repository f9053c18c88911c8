/*
 * Checks a withdrawal as it is typed and again on submission, then sends it through functions
 * supplied by the caller. The static open step decides whether the sheet appears at all; the form
 * itself works on the site settings and a balance read on demand. Edits update the text first and
 * the errors after it. A submission locks the form, awaits the request and then the refresh, and
 * only afterwards announces that it is done.
 */
#include "app/referral/invite/withdraw_form.h"

#include <stdexcept>

#include <QVariantMap>

#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/referral/invite/money_input.h"
#include "app/referral/referral_errors.h"

namespace vosk {

WithdrawForm::WithdrawForm(Dependencies deps, qint64 openedWith, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), openedWith_(openedWith) {
  // A missing site is replaced by a default SiteConfig, so the other methods dereference site_
  // without a check.
  site_ = deps_.site ? deps_.site : std::make_shared<SiteConfig>();
  if (!site_->withdrawMethods.isEmpty()) selected_ = site_->withdrawMethods.first().value;
}

QCoro::Task<bool> WithdrawForm::open(qint64 available, std::shared_ptr<const SiteConfig> site, QObject* inviteController) {
  // Both the fallback and the by-value shared pointer live in the coroutine frame, so the
  // reference s stays valid until the coroutine ends.
  const SiteConfig defaults;
  const SiteConfig& s = site ? *site : defaults;
  if (s.withdrawClose || s.withdrawMethods.isEmpty()) {
    ReferralErrors::error(TextLookup::text(QStringLiteral("withdraw.unavailable")));
    co_return false;
  }
  QVariantMap properties;
  properties.insert(QStringLiteral("available"), available);
  properties.insert(QStringLiteral("controller"), QVariant::fromValue(inviteController));
  const QVariant result = co_await UiHost::instance().sheet(QString::fromLatin1(kSheetUrl), properties,
                                                            SheetOptions{TextLookup::text(QStringLiteral("withdraw.title")), true});
  // A sheet that ends with no result gives an invalid QVariant, which counts as not submitted.
  co_return result.isValid() && result.toBool();
}

QVariantList WithdrawForm::methods() const {
  QVariantList out;
  for (const WithdrawMethod& m : site_->withdrawMethods) {
    QVariantMap row;
    row.insert(QStringLiteral("value"), m.value);
    row.insert(QStringLiteral("label"), m.label.isEmpty() ? m.value : m.label);
    out << row;
  }
  return out;
}

// Asked anew on each call, so refreshBalance only has to emit its signal. A loaded record with a
// balance of 0 yields 0; only an absent value falls back to openedWith_.
qint64 WithdrawForm::balance() const {
  if (deps_.commissionBalance)
    if (const auto fromUser = deps_.commissionBalance()) return *fromUser;
  return openedWith_;
}

// Returns the first problem found, or none when the amount is acceptable. The order matters: text
// must parse before it is compared, and the minimum is tested before the balance. With a minimum
// of 1000 cents and a balance of 5000, "9.99" is below the minimum, "50.00" passes and "50.01"
// exceeds the balance.
std::optional<QString> WithdrawForm::validate(bool allowEmpty) const {
  const QString text = amount_.trimmed();
  if (text.isEmpty()) {
    if (allowEmpty) return std::nullopt;
    return TextLookup::text(QStringLiteral("withdraw.amount.invalid"));
  }
  const std::optional<qint64> cents = MoneyInput::toCents(text);
  if (!cents) return TextLookup::text(QStringLiteral("withdraw.amount.invalid"));
  if (*cents < minimum())
    return TextLookup::text(QStringLiteral("withdraw.amount.belowMin"), {{QStringLiteral("limit"), Format::money(minimum())}});
  if (*cents > balance()) return TextLookup::text(QStringLiteral("withdraw.exceed"));
  return std::nullopt;
}

void WithdrawForm::setAmountText(const QString& text) {
  // Typing "12.345" over "12.34" keeps "12.34", while "12a.3" loses its letter and becomes "12.3".
  const QString kept = MoneyInput::formatAmountInput(amount_, MoneyInput::digitsAndDot(text));
  if (kept != amount_) amount_ = kept;
  // Always told: the field shows what was typed and must fall back to what is kept.
  emit amountTextChanged();
  // Empty text is allowed here, so clearing the field removes the amount error instead of calling
  // it invalid.
  const std::optional<QString> live = validate(true);
  if (live != amountError_) setErrors(live, accountError_);
}

void WithdrawForm::setAccountText(const QString& text) {
  if (text == account_) return;
  account_ = text;
  emit accountTextChanged();
  if (accountError_) setErrors(amountError_, std::nullopt);
}

// A value that is not among the site's methods leaves the selection as it was.
void WithdrawForm::selectMethod(const QString& value) {
  if (belowMinimum() || value == selected_) return;
  for (const WithdrawMethod& m : site_->withdrawMethods)
    if (m.value == value) {
      selected_ = value;
      emit selectedMethodChanged();
      return;
    }
}

void WithdrawForm::fillMax() {
  if (belowMinimum()) return;
  amount_ = MoneyInput::plain(balance());
  emit amountTextChanged();
  // The amount is set directly, without the typing filter or the live check, so its old error has
  // to be cleared here.
  setErrors(std::nullopt, accountError_);
}

// The arguments are taken by value, so a caller can pass the current member for the side it wants
// to keep.
void WithdrawForm::setErrors(std::optional<QString> amount, std::optional<QString> account) {
  amountError_ = std::move(amount);
  accountError_ = std::move(account);
  emit errorsChanged();
}

void WithdrawForm::setSubmitting(bool value) {
  if (submitting_ == value) return;
  submitting_ = value;
  emit submittingChanged();
}

bool WithdrawForm::sheetShown() const {
  if (!sheetSet_) return true;
  return sheet_ && !sheet_->property("closed").toBool();
}

void WithdrawForm::submit() { detachTask(submitTask(), QStringLiteral("commission withdrawal")); }

QCoro::Task<void> WithdrawForm::submitTask() {
  if (submitting_ || belowMinimum()) co_return;
  QPointer<WithdrawForm> self(this);
  const QString account = account_.trimmed();
  // Both fields are checked before returning, so the user sees the two errors together.
  const std::optional<QString> amountProblem = validate(false);
  std::optional<QString> accountProblem;
  if (account.isEmpty()) accountProblem = TextLookup::text(QStringLiteral("withdraw.account.required"));
  if (amountProblem || accountProblem) {
    setErrors(amountProblem, accountProblem);
    co_return;
  }
  // Dereferencing is sound here: validate(false) found no problem, which means this same trimmed
  // text has already parsed.
  const qint64 cents = *MoneyInput::toCents(amount_.trimmed());
  // Set before the first await, so a second submit during the request stops at the guard above.
  setSubmitting(true);
  setErrors(std::nullopt, std::nullopt);
  // The sheet, and this form with it, may close while the request runs: the request and the
  // refresh it owes keep copies of their own.
  const auto withdraw = deps_.withdraw;
  const auto refreshAfter = deps_.refreshAfter;
  try {
    if (!withdraw) throw std::logic_error("no withdrawal request");
    const bool accepted = co_await withdraw(selected_, account, cents);
    if (!accepted) ReferralErrors::throwRefused();
    if (refreshAfter) co_await refreshAfter();
  } catch (...) {
    // self is tested first because sheetShown reads members. A failure after the form is gone or
    // its sheet closed is not shown; otherwise the form is unlocked for another try.
    if (self && sheetShown()) {
      setSubmitting(false);
      ReferralErrors::showError(std::current_exception());
    }
    co_return;
  }
  // Submitting stays set: the sheet is on its way out.
  if (!self || !sheetShown()) co_return;
  emit done();
  ReferralErrors::success(TextLookup::text(QStringLiteral("withdraw.done")));
}

}  // namespace vosk
