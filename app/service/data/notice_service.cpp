#include "app/service/data/notice_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/service/service_log.h"

#include <QPointer>

namespace vosk {

NoticeService::NoticeService(NoticeRepository repository, LocalStorage* storage, QObject* parent)
    : QObject(parent), repository_(std::move(repository)), storage_(storage) {}

void NoticeService::setReadMap(QMap<qint64, qint64> map) {
  readMap_ = std::move(map);
  emit readMapChanged();
}

QList<Notice> NoticeService::unreadNotices() const {
  QList<Notice> out;
  for (const Notice& n : notices_)
    if (readMap_.value(n.id, 0) < n.createdAt) out.append(n);
  return out;
}

void NoticeService::markRead(const Notice& notice) {
  readMap_.insert(notice.id, notice.createdAt > 0 ? notice.createdAt : Clock::instance().nowMs() / 1000);
  emit readMapChanged();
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
  if (!self) co_return;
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
