/*
 * Supplies the notice list with rows and carries out its actions through NoticeService. A change
 * of the notices or of the read map rebuilds all rows, while a preview cache keyed by notice id
 * spares unchanged bodies another HTML parse. Opening a notice awaits its dialog first and marks
 * it read afterwards.
 */
#include "app/support/notices/notices_controller.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/service/data/notice_service.h"
#include "app/shell/components/tap_guard.h"
#include "app/support/notices/notice_dialog.h"
#include "app/support/notices/notice_html.h"

namespace vosk {

NoticesController::NoticesController(NoticeService* service, QObject* parent) : QObject(parent), service_(service) {
  if (service_) {
    connect(service_, &NoticeService::noticesChanged, this, &NoticesController::rebuild);
    connect(service_, &NoticeService::readMapChanged, this, &NoticesController::rebuild);
    connect(service_, &NoticeService::loadingChanged, this, &NoticesController::loadingChanged);
    if (!service_->loaded()) detachTask(service_->refresh(), QStringLiteral("notice refresh"));
  }
  // Fills the rows from what the service holds now, without waiting for a refresh started above.
  rebuild();
}

bool NoticesController::loading() const { return service_ && service_->loading(); }

bool NoticesController::canMarkAllRead() const { return service_ && !service_->unreadNotices().isEmpty(); }

QString NoticesController::previewOf(const Notice& notice) {
  const auto it = previews_.constFind(notice.id);
  // The content is compared as well, so a notice edited under the same id gets a new preview,
  // which replaces the old pair.
  if (it != previews_.constEnd() && it->first == notice.content) return it->second;
  const QString preview = NoticeHtml::toPlainText(notice.content);
  previews_.insert(notice.id, {notice.content, preview});
  return preview;
}

void NoticesController::rebuild() {
  QVariantList rows;
  if (service_) {
    int index = 0;
    for (const Notice& n : service_->notices()) {
      QVariantMap row = NoticeDialog::fields(n);
      row.insert(QStringLiteral("index"), index++);
      row.insert(QStringLiteral("preview"), previewOf(n));
      row.insert(QStringLiteral("unread"), service_->isUnread(n));
      // Rows carry only the preview; openNoticeTask() takes the full notice from the service by
      // index.
      row.remove(QStringLiteral("content"));
      rows.append(row);
    }
  }
  rows_ = std::move(rows);
  emit rowsChanged();
}

void NoticesController::refresh() {
  if (service_) detachTask(service_->refresh(), QStringLiteral("notice refresh"));
}

void NoticesController::markAllRead() {
  if (!canMarkAllRead()) return;
  TapGuard::run([this] { detachTask(service_->markAllRead(), QStringLiteral("mark all notices read")); });
}

void NoticesController::setOpening(bool opening) {
  if (opening == opening_) return;
  opening_ = opening;
  emit openingChanged();
}

void NoticesController::openNotice(int index) { detachTask(openNoticeTask(index), QStringLiteral("notice open")); }

QCoro::Task<void> NoticesController::openNoticeTask(int index) {
  // While one notice is open, further taps do nothing. The index is checked against the service's
  // present list, which may be shorter than when the row was built.
  if (opening_ || !service_ || index < 0 || index >= service_->notices().size()) co_return;
  // A copy, because the service's list may change while the dialog is open.
  const Notice notice = service_->notices().at(index);
  QPointer<NoticesController> self(this);
  setOpening(true);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> dialog = NoticeDialog::show(notice);
    co_await std::move(dialog);
    // The controller or the service may be gone after the wait, so self is tested before its
    // member is read.
    if (auto* service = self ? self->service_.data() : nullptr) {
      QCoro::Task<void> mark = service->markRead(notice);
      co_await std::move(mark);
    }
  } catch (...) {
    // Held until the opening flag is reset; otherwise a failed dialog or markRead() would leave
    // the flag set and block later openings.
    failure = std::current_exception();
  }
  if (self) self->setOpening(false);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vosk
