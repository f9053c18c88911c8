/*
 * Turns the service's ticket list into card maps for QML and files new tickets. The list belongs
 * to the service: its change signals drive rebuild(), while refresh() and loadMore() only ask it
 * to fetch, so cards_ is replaced as a whole and never edited in place. A new ticket passes from
 * submit() to submitTask(), which checks the form, and on to create(), which sends the request and
 * has the list refreshed. creating_ stays set over both steps and keeps a second creation out.
 */
#include "app/support/tickets/ticket_list_controller.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/ticket_service.h"
#include "app/service/transport/api_exception.h"
#include "app/shell/components/tap_guard.h"
#include "app/shell/frame/app_navigator.h"
#include "app/support/tickets/ticket_feedback.h"

namespace vosk {

TicketListController::TicketListController(TicketService* service, QObject* parent) : QObject(parent), service_(service) {
  if (service_) {
    connect(service_, &TicketService::ticketsChanged, this, &TicketListController::rebuild);
    connect(service_, &TicketService::seenVersionChanged, this, &TicketListController::rebuild);
    for (auto signal : {&TicketService::loadingChanged, &TicketService::loadingMoreChanged, &TicketService::hasMoreChanged})
      connect(service_, signal, this, &TicketListController::stateChanged);
    // A list that is already filled is shown as it stands, by the rebuild() below; only an empty
    // one is fetched.
    if (service_->tickets().isEmpty()) detachTask(service_->refresh(), QStringLiteral("ticket refresh"));
  }
  rebuild();
}

bool TicketListController::loading() const { return service_ && service_->loading(); }
bool TicketListController::loadingMore() const { return service_ && service_->loadingMore(); }
bool TicketListController::hasMore() const { return service_ && service_->hasMore(); }
bool TicketListController::hasOpenTicket() const { return service_ && service_->openTicket().has_value(); }

// Runs for changed tickets and for changed seen marks, since a card's "unseen" depends on both.
// cardsChanged also notifies hasOpenTicket, so it is emitted even if the cards come out equal.
void TicketListController::rebuild() {
  QVariantList cards;
  if (service_) {
    for (const Ticket& t : service_->tickets()) {
      const TicketStatusLabel label = TicketStatusLabel::of(t.status, t.replyStatus);
      cards.append(QVariantMap{{QStringLiteral("id"), t.id},
                               {QStringLiteral("title"), t.subject.isEmpty() ? QStringLiteral("—") : t.subject},
                               {QStringLiteral("statusKey"), label.key},
                               {QStringLiteral("statusTone"), label.tone},
                               {QStringLiteral("unseen"), service_->isUnseenReply(t)},
                               {QStringLiteral("awaitingUser"), t.status == 0 && t.replyStatus == 1},
                               {QStringLiteral("updated"), Format::dateTime(t.updatedAt)}});
    }
  }
  cards_ = std::move(cards);
  emit cardsChanged();
}

void TicketListController::refresh() {
  if (service_) detachTask(service_->refresh(), QStringLiteral("ticket refresh"));
}

void TicketListController::loadMore() {
  if (service_) detachTask(service_->loadNextPage(), QStringLiteral("ticket page"));
}

void TicketListController::openTicket(qint64 id) {
  // Id 7 gives "/tickets/chat/7", the route whose binding opens the conversation.
  AppNavigator::toNamedOnce(QStringLiteral("/tickets/chat/") + QString::number(id));
}

void TicketListController::openCreateSheet() {
  TapGuard::run([this] { detachTask(openCreateSheetTask(), QStringLiteral("ticket create sheet")); });
}

QCoro::Task<void> TicketListController::openCreateSheetTask() {
  if (!service_) co_return;
  // Checked before the sheet opens, so the user learns of the limit before typing anything.
  if (service_->openTicket()) {
    TicketFeedback::info("tickets.oneOpenOnly");
    co_return;
  }
  SheetOptions options;
  options.title = TextLookup::text(QStringLiteral("tickets.new"));
  QVariantMap properties;
  // The sheet gets this same controller, so its submit() and created() are the ones defined here.
  properties.insert(QStringLiteral("controller"), QVariant::fromValue<QObject*>(this));
  QCoro::Task<QVariant> sheet = UiHost::instance().sheet(QString::fromLatin1(kCreateSheetUrl), properties, std::move(options));
  co_await std::move(sheet);
}

void TicketListController::setCreating(bool v) {
  if (v == creating_) return;
  creating_ = v;
  emit creatingChanged();
}

void TicketListController::submit(const QString& subject, const QString& message, int level) {
  // Texts and pointer are passed as parameters so that they live in the coroutine frame; captures
  // would be lost with the temporary lambda. The result is dropped, as success is told by
  // created() and the toast.
  detachTask([](QPointer<TicketListController> self, QString s, QString m, int l) -> QCoro::Task<void> {
    if (!self) co_return;
    QCoro::Task<bool> submitting = self->submitTask(std::move(s), std::move(m), l);
    co_await std::move(submitting);
  }(this, subject, message, level), QStringLiteral("ticket submit"));
}

QCoro::Task<bool> TicketListController::submitTask(QString subject, QString message, int level) {
  // Trimming comes first, so a field of blanks counts as empty and outer spaces do not count
  // towards the limits.
  subject = subject.trimmed();
  message = message.trimmed();
  if (subject.isEmpty() || message.isEmpty()) {
    TicketFeedback::warning("tickets.requiredFields");
    co_return false;
  }
  // Lengths in UTF-16 code units, as the service counts them.
  if (subject.size() > kMaxSubject) {
    TicketFeedback::warning("tickets.subject.tooLong");
    co_return false;
  }
  if (message.size() > kMaxMessage) {
    TicketFeedback::warning("tickets.message.tooLong");
    co_return false;
  }
  QPointer<TicketListController> self(this);
  // Levels outside 0 to 2 are pulled to the nearest end: 5 becomes 2, -1 becomes 0. create() takes
  // the message before the subject; both are strings, so swapping them would still compile.
  QCoro::Task<bool> creating = create(std::clamp(level, 0, 2), message, subject);
  const bool ok = co_await std::move(creating);
  // With the controller gone there is nobody to signal, and a failed create() has already reported
  // what went wrong.
  if (!self || !ok) co_return false;
  emit created();
  TicketFeedback::success("tickets.created");
  co_return true;
}

QCoro::Task<bool> TicketListController::create(int level, QString message, QString subject) {
  // A call during a running creation returns false at once and leaves creating_ to the first one.
  if (creating_ || !service_) co_return false;
  QPointer<TicketListController> self(this);
  QPointer<TicketService> service = service_;
  setCreating(true);
  // Failures are taken out of the handler before anything else suspends or returns.
  std::exception_ptr failure;
  try {
    // The repository takes the subject first, the reverse of this method's own parameters.
    QCoro::Task<bool> request = service->repository().create(subject, message, level);
    const bool accepted = co_await std::move(request);
    // A reply that says no is no filed ticket, whatever the status of the request.
    if (!accepted) throw ApiException(TextLookup::text(QStringLiteral("error.generic")));
    if (service) co_await service->refresh();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) TicketFeedback::error(failure);
  // Reached after success and failure alike; otherwise one failed request would block later
  // creations.
  if (self) self->setCreating(false);
  co_return !failure;
}

}  // namespace vosk
