/*
 * Loads activity grants page by page through the given fetch function and turns the held ones into
 * display rows.
 */
#include "app/referral/activity/activity_grants_controller.h"

#include <QPointer>

#include "app/referral/activity/activity_presenter.h"

namespace vosk {

ActivityGrantsController::ActivityGrantsController(Fetch fetch, QObject* parent) : FeedController(parent), fetch_(std::move(fetch)) {}

QVariantList ActivityGrantsController::rows() const {
  QVariantList out;
  for (const ActivityGrant& g : items_) out << ActivityPresenter::grantRow(g);
  return out;
}

// Leaves items_ untouched until apply runs. The page is shared so that it outlives this coroutine,
// and self guards against a controller destroyed meanwhile. With append false the new items
// replace the old.
QCoro::Task<FeedController::Page> ActivityGrantsController::fetchPage(int page) {
  QPointer<ActivityGrantsController> self(this);
  auto fetched = std::make_shared<ListPage<ActivityGrant>>(co_await fetch_(page));
  Page out;
  out.total = fetched->total;
  out.apply = [self, fetched](bool append) {
    if (!self) return;
    if (!append) self->items_.clear();
    self->items_.append(fetched->items);
  };
  co_return out;
}

}  // namespace vosk
