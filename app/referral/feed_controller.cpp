/*
 * Loads a list page by page and keeps the page number, the total and the has-more flag in step
 * with it. Subclasses supply fetchPage, whose result changes the items only when its apply is
 * called. load raises generation_, which loadMore compares after its wait to drop a page of the
 * replaced list.
 */
#include "app/referral/feed_controller.h"

#include <QPointer>

#include "app/foundation/detached_task.h"
#include "app/referral/referral_errors.h"

namespace vosk {

QCoro::Task<void> FeedController::load() {
  if (status() == PageState::loading) co_return;
  // Any next page still on its way belongs to the list this load replaces.
  ++generation_;
  page_ = 1;
  co_await reload();
}

QCoro::Task<void> FeedController::loadFirst() {
  QPointer<FeedController> self(this);
  const Page first = co_await fetchPage(1);
  if (self) applyFirst(first);
}

void FeedController::applyFirst(const Page& page) {
  page_ = 1;
  // Applied before setTotals, which compares the new item count with the total.
  page.apply(false);
  emit itemsChanged();
  setTotals(page.total);
}

QCoro::Task<void> FeedController::loadMore() {
  if (loadingMore_ || !hasMore_) co_return;
  QPointer<FeedController> self(this);
  const int generation = generation_;
  const int next = page_ + 1;
  setLoadingMore(true);
  try {
    const Page fetched = co_await fetchPage(next);
    if (!self) co_return;
    if (generation == generation_) {
      page_ = next;
      fetched.apply(true);
      emit itemsChanged();
      setTotals(fetched.total);
    }
  } catch (...) {
    if (!self) co_return;
    if (generation == generation_) ReferralErrors::showError(std::current_exception());
  }
  // Reset for a dropped page too, or no further page could be requested.
  setLoadingMore(false);
}

void FeedController::reloadNow() { detachTask(load(), QStringLiteral("list reload")); }
void FeedController::loadMoreNow() { detachTask(loadMore(), QStringLiteral("list next page")); }

void FeedController::onScrolled(qreal offset, qreal maxExtent, qreal threshold) {
  // With an extent of 1000 and a threshold of 240, requests start at offset 760.
  if (maxExtent > 0 && offset >= maxExtent - threshold) loadMoreNow();
}

void FeedController::onOpen() {
  if (status() == PageState::loading || status() == PageState::loaded) return;
  reloadNow();
}

void FeedController::setLoadingMore(bool value) {
  if (loadingMore_ == value) return;
  loadingMore_ = value;
  emit loadingMoreChanged();
}

void FeedController::setTotals(qint64 total) {
  if (total_ != total) {
    total_ = total;
    emit totalChanged();
  }
  // With 20 items held of 25 there is more; once 25 are held there is not.
  const bool more = itemCount() < total_;
  if (hasMore_ != more) {
    hasMore_ = more;
    emit hasMoreChanged();
  }
}

}  // namespace vosk
