#include "app/shell/overlays/app_dialog_controller.h"

#include <QPointer>

#include "app/shell/overlays/app_toast.h"

namespace vosk {

AppDialogController::AppDialogController(Kind kind, ConfirmOptions options, QObject* parent)
    : QObject(parent), kind_(kind), options_(std::move(options)) {
  if (kind_ == Kind::alert) options_.action = nullptr;
  // The QML view shows the translated "common.cancel" when the label is empty; an alert has
  // no cancel link at all.
  cancelLabel_ = kind_ == Kind::confirm ? options_.cancelLabel : QString();
}

void AppDialogController::confirmPressed() {
  if (busy_ || isClosed()) return;
  if (!options_.action) {
    close(true);
    return;
  }
  runAction();
}

QCoro::Task<void> AppDialogController::runAction() {
  QPointer<AppDialogController> self(this);
  busy_ = true;
  emit busyChanged();
  std::exception_ptr failure;
  bool refused = false;
  // The dialog may be closed and deleted while the action runs: its closure stays with this run.
  const std::function<QCoro::Task<void>()> action = options_.action;
  try {
    co_await action();
  } catch (const ConfirmRefused&) {
    refused = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || isClosed()) co_return;  // closed by other means: the outcome no longer matters
  if (!failure && !refused) {
    close(true);
    co_return;
  }
  busy_ = false;
  emit busyChanged();
  if (failure) AppToast::instance().showError(failure);
}

void AppDialogController::cancelPressed() {
  if (busy_ || !hasCancel()) return;
  close(false);
}

void AppDialogController::barrierTapped() {
  if (!dismissible()) return;
  close(false);
}

void AppDialogController::close(bool result) {
  if (isClosed()) return;
  result_.complete(result);
  emit closedChanged();
}

}  // namespace vosk
