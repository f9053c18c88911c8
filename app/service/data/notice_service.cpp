/*
 * Keeps the loaded notices and a map of read marks, and announces changes by signals. The marks
 * are read from storage in the constructor and written back whole after a marking. A refresh goes
 * through refresh_ into refreshAll, which fetches, retries once if nothing has been loaded yet,
 * and passes the list to apply. The generation counter, raised at sign-out, makes a fetch still
 * under way drop its result.
 */
#include "app/service/data/notice_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/local_storage.h"
#include "app/service/data/stored_marks.h"
#include "app/service/service_log.h"

#include <QPointer>

namespace vosk {

NoticeService::NoticeService(NoticeRepository repository, LocalStorage* storage, QObject* parent)
    : QObject(parent), repository_(std::move(repository)), storage_(storage) {
  loadReadState();
}

void NoticeService::setReadMap(QMap<qint64, qint64> map) {
  readMap_ = std::move(map);
  emit readMapChanged();
}

// An unknown id counts as mark 0. An updatedAt of 150 against a mark of 100 is unread; 100 against
// 100 is read.
bool NoticeService::isUnread(const Notice& notice) const { return notice.updatedAt > readMap_.value(notice.id, 0); }

QList<Notice> NoticeService::unreadNotices() const {
  QList<Notice> out;
  for (const Notice& n : notices_)
    if (isUnread(n)) out.append(n);
  return out;
}

QCoro::Task<void> NoticeService::markRead(Notice notice) {
  readMap_.insert(notice.id, notice.updatedAt != 0 ? notice.updatedAt : Clock::instance().nowMs() / 1000);
  emit readMapChanged();
  co_await saveReadState();
}

QCoro::Task<void> NoticeService::markAllRead() {
  const qint64 now = Clock::instance().nowMs() / 1000;
  for (const Notice& n : notices_) readMap_.insert(n.id, n.updatedAt != 0 ? n.updatedAt : now);
  emit readMapChanged();
  co_await saveReadState();
}

void NoticeService::loadReadState() {
  if (!storage_) return;
  const QString text = storage_->readString(QString::fromLatin1(kReadKey));
  if (text.isEmpty()) return;
  try {
    auto marks = StoredMarks::decode(text);
    if (marks) setReadMap(std::move(*marks));
  } catch (const std::exception& e) {
    ServiceLog::warn(QStringLiteral("notice read-state parse fail: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<void> NoticeService::saveReadState() {
  if (!storage_) co_return;
  QCoro::Task<void> write = storage_->write(QString::fromLatin1(kReadKey), StoredMarks::encode(readMap_));
  co_await std::move(write);
}

QCoro::Task<void> NoticeService::refresh() {
  QPointer<NoticeService> self(this);
  QCoro::Task<void> shared = refresh_.run([self]() -> QCoro::Task<void> {
    if (self) co_await self->refreshAll();
  });
  co_await std::move(shared);
}

QCoro::Task<void> NoticeService::refreshAll() {
  QPointer<NoticeService> self(this);
  const int g = generation_;
  setLoading(true);
  QList<Notice> fetched;
  bool ok = false;
  try {
    fetched = co_await repository_.fetch();
    ok = true;
  } catch (...) {
    if (self) ServiceLog::warn(QStringLiteral("notice refresh fail: ") + AppLogger::describe(std::current_exception()));
  }
  // The service may be destroyed during an await, so self is tested before a member is used again.
  if (!self) co_return;
  // The retry is for a service with nothing to show yet; once loaded, a failure just keeps the old
  // list until the next refresh.
  if (!ok && !loaded_ && generation_ == g) {
    co_await Clock::instance().sleep(kRetryMs);
    if (!self) co_return;
    try {
      fetched = co_await repository_.fetch();
      ok = true;
    } catch (...) {
      // The second attempt fails silently; the next refresh tries again.
    }
    if (!self) co_return;
  }
  // This exit comes before setLoading(false): after a reset a newer refresh may already be
  // loading, and the old one must not clear its flag.
  if (generation_ != g) co_return;
  if (ok) apply(std::move(fetched));
  setLoading(false);
}

void NoticeService::apply(QList<Notice> notices) {
  notices_ = std::move(notices);
  emit noticesChanged();
  if (!loaded_) {
    loaded_ = true;
    emit loadedChanged();
  }
}

void NoticeService::setLoading(bool value) {
  if (loading_ == value) return;
  loading_ = value;
  emit loadingChanged();
}

void NoticeService::resetForLogout() {
  // A refreshAll that resumes after this finds a different number and leaves without touching the
  // cleared state.
  ++generation_;
  refresh_.reset();
  notices_.clear();
  emit noticesChanged();
  setLoading(false);
  if (loaded_) {
    loaded_ = false;
    emit loadedChanged();
  }
}

}  // namespace vosk
