/*
 * Holds a typed transfer amount and passes it to the invite controller once it parses and fits the
 * available commission. Balance and busy state are read from the controller on each call, and its
 * change signals are forwarded, so the form keeps no copy that could go stale.
 */
#include "app/referral/invite/transfer_form.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/referral/invite/invite_controller.h"
#include "app/referral/invite/money_input.h"

namespace vosk {

TransferForm::TransferForm(InviteController* controller, QObject* parent) : QObject(parent), controller_(controller) {
  if (!controller) return;
  connect(controller, &InviteController::statChanged, this, &TransferForm::availableChanged);
  connect(controller, &InviteController::transferringChanged, this, &TransferForm::busyChanged);
}

qint64 TransferForm::available() const { return controller_ ? controller_->available() : 0; }
bool TransferForm::busy() const { return controller_ && controller_->transferring(); }

void TransferForm::setAmountText(const QString& text) {
  if (text == amountText_) return;
  amountText_ = text;
  emit amountTextChanged();
  setError(QString());
}

void TransferForm::setError(const QString& error) {
  if (error == error_) return;
  error_ = error;
  emit errorChanged();
}

// A form that was never given a sheet counts as shown. After setSheet, a destroyed sheet nulls the
// QPointer and counts as closed.
bool TransferForm::sheetShown() const {
  if (!sheetSet_) return true;
  return sheet_ && !sheet_->property("closed").toBool();
}

void TransferForm::fillMax() {
  setAmountText(MoneyInput::plain(available()));
  // Needed when the field already holds the maximum: setAmountText then returns early and would
  // leave an old error showing.
  setError(QString());
}

void TransferForm::submit() { detachTask(submitTask(), QStringLiteral("commission transfer")); }

QCoro::Task<void> TransferForm::submitTask() {
  // The form may be destroyed while the transfer is awaited, so self is tested before sheetShown
  // or the signal touches a member.
  QPointer<TransferForm> self(this);
  const std::optional<qint64> cents = MoneyInput::toCents(amountText_);
  if (!cents) {
    setError(TextLookup::text(QStringLiteral("invite.transfer.invalid")));
    co_return;
  }
  if (*cents > available()) {
    setError(TextLookup::text(QStringLiteral("invite.transfer.exceed")));
    co_return;
  }
  setError(QString());
  if (!controller_) co_return;
  const bool moved = co_await controller_->transfer(*cents);
  if (self && moved && sheetShown()) emit done();
}

}  // namespace vosk
