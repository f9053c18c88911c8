/*
 * Loads usage records through the function given at construction and returns each page with a step
 * that, once run, adds it to the flat list and the day cards together.
 */
#include "app/referral/ledgers/traffic_log_controller.h"

#include <QPointer>

#include "app/service/data/ledger_repository.h"
#include "app/shell/i18n/app_translations.h"

namespace vosk {

TrafficLogController::TrafficLogController(Source source, QObject* parent) : FeedController(parent), source_(std::move(source)) {}

TrafficLogController::Source TrafficLogController::over(LedgerRepository* repository) {
  // The function keeps the bare pointer, so the repository must outlive it.
  return [repository](int page) { return repository->trafficPage(page); };
}

QVariantList TrafficLogController::days() {
  // The cards carry weekday names: a change of language draws them again.
  const int revision = AppTranslations::instance().revision();
  if (revision != rowsRevision_) {
    rowsRevision_ = revision;
    days_.rebuildRows();
  }
  return days_.rows();
}

QCoro::Task<FeedController::Page> TrafficLogController::fetchPage(int page) {
  // The apply step may run after the controller is gone; it then does nothing.
  QPointer<TrafficLogController> self(this);
  // Copies of the apply step share this one page.
  auto fetched = std::make_shared<ListPage<TrafficLogEntry>>(co_await source_(page));
  Page out;
  out.total = fetched->total;
  out.apply = [self, fetched](bool append) {
    if (!self) return;
    // A page that does not append replaces everything loaded before it.
    if (!append) {
      self->items_.clear();
      self->days_.clear();
    }
    self->items_.append(fetched->items);
    self->days_.append(fetched->items);
  };
  co_return out;
}

}  // namespace vosk
