/*
 * Turns an asynchronous load into status and error changes that a screen can bind to. Opening the
 * list detaches a reload, which passes the subclass's fetch to the load runner, where an exception
 * ends as an error state or a toast.
 */
#include "app/shell/common/paged_list_controller.h"

#include <QPointer>

#include "app/foundation/detached_task.h"
#include "app/foundation/error_reports.h"
#include "app/shell/overlays/app_toast.h"

namespace vosk {

void PagedListController::setStatus(PageState status) {
  if (status == status_) return;
  status_ = status;
  emit statusChanged();
}

void PagedListController::setError(const QString& error) {
  // A null and an empty QString compare equal, yet hasError depends on nullness, so that is
  // compared too.
  if (error == error_ && error.isNull() == error_.isNull()) return;
  error_ = error;
  emit errorChanged();
}

QCoro::Task<void> PagedListController::runLoad(std::function<QCoro::Task<void>()> action) {
  QPointer<PagedListController> self(this);
  // Read before the status is overwritten, since it later picks toast or error state.
  const bool wasLoaded = status_ == PageState::loaded;
  setStatus(PageState::loading);
  setError(QString());
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) {
    setStatus(PageState::loaded);
    co_return;
  }
  const QString text = ErrorReports::messageOf(failure);
  if (wasLoaded) {
    setStatus(PageState::loaded);
    AppToast::instance().error(text);
  } else {
    // The text goes first, so statusChanged handlers already see it.
    setError(text);
    setStatus(PageState::error);
  }
}

QCoro::Task<void> PagedListController::reload() {
  return runLoad([this]() { return fetch(); });
}

void PagedListController::onOpen() {
  if (status_ == PageState::loading || status_ == PageState::loaded) return;
  detachTask(reload(), QStringLiteral("first list load"));
}

}  // namespace vosk
