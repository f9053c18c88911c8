/*
 * Holds the loaded tickets, the paging state and the seen marks, and signals their changes. A
 * refresh replaces the list with page one, and loadNextPage() appends to it. Every load notes
 * generation_ before it awaits and compares it afterwards; resetForLogout() raises the number, so
 * late answers for the previous account are dropped. Seen marks are read from storage at
 * construction and written back by markSeen().
 */
#include "app/service/data/ticket_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/stored_marks.h"
#include "app/service/transport/api_errors.h"
#include "app/service/service_log.h"

#include <QPointer>

namespace vosk {

TicketService::TicketService(TicketRepository repository, LocalStorage* storage, QObject* parent)
    : QObject(parent), repository_(std::move(repository)), storage_(storage) {
  loadSeenState();
}

// With an update time of 1000 and a mark of 900 the reply is unseen; markSeen() raises the mark to
// 1000 and it counts as seen until the ticket is updated again. Without an update time, any
// non-zero mark means seen.
bool TicketService::isUnseenReply(const Ticket& t) const {
  if (t.status != 0 || t.replyStatus != 1) return false;
  const qint64 updated = t.updatedAt.value_or(0);
  const qint64 seen = seenMap_.value(t.id, 0);
  return updated != 0 ? seen < updated : seen == 0;
}

bool TicketService::hasUnseenReply() const {
  for (const Ticket& t : tickets_)
    if (isUnseenReply(t)) return true;
  return false;
}

std::optional<Ticket> TicketService::openTicket() const {
  for (const Ticket& t : tickets_)
    if (t.status == 0) return t;
  return std::nullopt;
}

QCoro::Task<void> TicketService::markSeen(Ticket ticket) {
  qint64 at = ticket.updatedAt.value_or(0);
  // Marks are in seconds while the clock gives milliseconds, hence the division.
  if (at == 0) at = Clock::instance().nowMs() / 1000;
  if (seenMap_.value(ticket.id, 0) >= at) co_return;
  seenMap_.insert(ticket.id, at);
  // The map is no property, so this counter is what tells observers that marks changed. It is
  // signalled before the write, so they need not wait for storage.
  ++seenVersion_;
  emit seenVersionChanged();
  co_await saveSeenState();
}

void TicketService::loadSeenState() {
  if (!storage_) return;
  const QString text = storage_->readString(QString::fromLatin1(kSeenKey));
  if (text.isEmpty()) return;
  try {
    auto marks = StoredMarks::decode(text);
    if (marks) seenMap_ = std::move(*marks);
  } catch (const std::exception& e) {
    ServiceLog::warn(QStringLiteral("ticket seen-state parse fail: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<void> TicketService::saveSeenState() {
  if (!storage_) co_return;
  QCoro::Task<void> write = storage_->write(QString::fromLatin1(kSeenKey), StoredMarks::encode(seenMap_));
  co_await std::move(write);
}

void TicketService::setSeenMap(QMap<qint64, qint64> map) {
  seenMap_ = std::move(map);
  ++seenVersion_;
  emit seenVersionChanged();
}

QCoro::Task<void> TicketService::refresh() {
  QPointer<TicketService> self(this);
  // The load captures a guarded pointer, so nothing is called on a service that is already gone.
  QCoro::Task<void> shared = refresh_.run([self]() -> QCoro::Task<void> {
    if (self) co_await self->refreshAll();
  });
  co_await std::move(shared);
}

QCoro::Task<void> TicketService::refreshAll() {
  QPointer<TicketService> self(this);
  const int g = generation_;
  setLoading(true);
  page_ = 1;
  std::optional<ListPage<Ticket>> fetched;
  try {
    fetched = co_await repository_.fetchPage(1);
  } catch (...) {
    if (self) ServiceLog::warn(QStringLiteral("ticket list fail: ") + AppLogger::describe(std::current_exception()));
  }
  if (!self) co_return;
  // The retry condition is an empty list, not a "loaded" flag: a user without tickets is
  // retried after every failure.
  if (!fetched && tickets_.empty() && generation_ == g) {
    co_await Clock::instance().sleep(kRetryMs);
    if (!self) co_return;
    try {
      fetched = co_await repository_.fetchPage(1);
    } catch (...) {
      // The second attempt fails silently.
    }
    if (!self) co_return;
  }
  // The loading flag is left alone here: the reset already cleared it, and a load of the next
  // account may have set it again.
  if (generation_ != g) co_return;
  if (fetched) replace(std::move(*fetched));
  setLoading(false);
}

QCoro::Task<void> TicketService::loadNextPage() {
  // Checking and then setting loadingMore_ before the first await keeps two calls from fetching
  // the same page.
  if (loadingMore_ || !hasMore_) co_return;
  QPointer<TicketService> self(this);
  const int g = generation_;
  setLoadingMore(true);
  std::exception_ptr failure;
  try {
    ListPage<Ticket> next = co_await repository_.fetchPage(page_ + 1);
    if (self && generation_ == g) {
      // The page number advances only on success, so after a failure the next call asks for the
      // same page again.
      ++page_;
      for (auto& t : next.items) tickets_.push_back(std::move(t));
      emit ticketsChanged();
      setTotals(next.total);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // After a reset the flag may belong to a newer load, so a stale one must not clear it.
  if (generation_ == g) setLoadingMore(false);
  if (failure) UiHost::instance().toast(AppToastType::error, ApiErrors::messageOf(failure));
}

void TicketService::replace(ListPage<Ticket> page) {
  tickets_ = std::move(page.items);
  emit ticketsChanged();
  setTotals(page.total);
}

// Must run after the list has changed, because hasMore_ comes from its length: 20 loaded of 45
// leaves more to fetch, 45 of 45 does not.
void TicketService::setTotals(qint64 total) {
  if (total_ != total) {
    total_ = total;
    emit totalChanged();
  }
  const bool more = qint64(tickets_.size()) < total_;
  if (hasMore_ != more) {
    hasMore_ = more;
    emit hasMoreChanged();
  }
}

void TicketService::setLoading(bool value) {
  if (loading_ == value) return;
  loading_ = value;
  emit loadingChanged();
}

void TicketService::setLoadingMore(bool value) {
  if (loadingMore_ == value) return;
  loadingMore_ = value;
  emit loadingMoreChanged();
}

void TicketService::resetForLogout() {
  // Raised first, so that loads still waiting are already outdated when the state below is
  // cleared.
  ++generation_;
  refresh_.reset();
  tickets_.clear();
  emit ticketsChanged();
  // The list is empty by now, so a total of 0 also turns hasMore_ off.
  setTotals(0);
  setLoading(false);
  setLoadingMore(false);
  page_ = 1;
  seenMap_.clear();
  ++seenVersion_;
  emit seenVersionChanged();
  // The removal is detached because this override is not a coroutine and cannot await it.
  if (storage_) detachTask(storage_->remove(QString::fromLatin1(kSeenKey)), QStringLiteral("ticket seen-state removal"));
}

}  // namespace vosk
