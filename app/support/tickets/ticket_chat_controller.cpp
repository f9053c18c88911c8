/*
 * Holds one ticket with its messages and presents both to QML. open() shows the ticket from the
 * service's list when it is there, then load() fetches the detail, marks the ticket seen and
 * refreshes that list. reply() and closeTicket() run load() again after an accepted answer, so the
 * screen follows the service and not local edits. openId(), send() and close() start these
 * coroutines detached. After a suspension members are reached only through a guarded pointer,
 * since the controller may be gone by then.
 */
#include "app/support/tickets/ticket_chat_controller.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/ticket_service.h"
#include "app/service/transport/api_exception.h"
#include "app/support/tickets/ticket_feedback.h"
#include "app/support/tickets/ticket_message_rows.h"

namespace vosk {
namespace {

// Turns an answer of "no" into an exception, so that it takes the same path as a failed request.
[[noreturn]] void refused() { throw ApiException(TextLookup::text(QStringLiteral("error.generic"))); }

}  // namespace

TicketChatController::TicketChatController(TicketService* service, QObject* parent) : BaseController(parent), service_(service) {}

QString TicketChatController::title() const {
  if (ticket_ && !ticket_->subject.isEmpty()) return ticket_->subject;
  return TextLookup::text(QStringLiteral("profile.tickets"));
}

QString TicketChatController::statusKey() const {
  return ticket_ ? TicketStatusLabel::of(ticket_->status, ticket_->replyStatus).key : QString();
}

QString TicketChatController::statusTone() const {
  return ticket_ ? TicketStatusLabel::of(ticket_->status, ticket_->replyStatus).tone : QString();
}

// The time of the ticket's last update, whatever its status; empty without a ticket or a time.
QString TicketChatController::closedAt() const {
  if (!ticket_ || !ticket_->updatedAt) return {};
  return Format::dateTime(ticket_->updatedAt);
}

QVariantList TicketChatController::rows() const {
  QVariantList out;
  // The layout rows run parallel to messages_: index i means the same message in both lists.
  const QList<TicketMessageRow> rows = TicketMessageRows::of(messages_);
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // Escaping has to come before the newline replacement; the other way round the inserted line
    // breaks would be escaped too and appear as text.
    const TicketMessageRow& r = rows[i];
    // Plain text as rich text only for its line height (1.45); nothing of the message is markup.
    const QString html = QStringLiteral("<div style=\"line-height:145%; white-space:pre-wrap\">") +
                         messages_[i].text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</div>");
    out.append(QVariantMap{{QStringLiteral("text"), messages_[i].text},
                           {QStringLiteral("html"), html},
                           {QStringLiteral("isMe"), messages_[i].isMe},
                           {QStringLiteral("dayBreak"), r.dayBreak},
                           {QStringLiteral("dayText"), r.dayText},
                           {QStringLiteral("first"), i == 0},
                           {QStringLiteral("firstOfGroup"), r.firstOfGroup},
                           {QStringLiteral("lastOfGroup"), r.lastOfGroup},
                           {QStringLiteral("showAuthor"), r.showAuthor},
                           {QStringLiteral("timeWithAuthor"), r.timeWithAuthor},
                           {QStringLiteral("timeBelow"), r.timeBelow},
                           {QStringLiteral("timeText"), r.timeText},
                           {QStringLiteral("topRadius"), r.topRadius},
                           {QStringLiteral("bottomRadius"), r.bottomRadius}});
  }
  return out;
}

// Emits conversationChanged as well, because locked() depends on the ticket. load() relies on this
// to announce new messages.
void TicketChatController::setTicket(std::optional<Ticket> ticket) {
  ticket_ = std::move(ticket);
  emit ticketChanged();
  emit conversationChanged();
}

void TicketChatController::setSending(bool v) {
  if (v == sending_) return;
  sending_ = v;
  emit sendingChanged();
}

void TicketChatController::openId(const QString& idText) {
  bool ok = false;
  const qint64 id = idText.toLongLong(&ok);
  // Text that is no number becomes id 0, so "abc" ends in load()'s warning and not in a request.
  detachTask(open(ok ? id : 0), QStringLiteral("ticket conversation"));
}

QCoro::Task<void> TicketChatController::open(qint64 id) {
  ticketId_ = id;
  if (service_)
    for (const Ticket& t : service_->tickets())
      if (t.id == id) {
        setTicket(t);
        break;
      }
  co_await load();
}

QCoro::Task<void> TicketChatController::load() {
  // An id the list can never hold: nothing to ask the service for.
  if (ticketId_ <= 0) {
    TicketFeedback::warning("error.load_failed");
    co_return;
  }
  // Controller and service can each be destroyed while a request is pending, so both are tested
  // again after each wait.
  QPointer<TicketChatController> self(this);
  QPointer<TicketService> service = service_;
  if (!service) co_return;
  std::exception_ptr failure;
  try {
    const qint64 id = ticketId_;
    QCoro::Task<TicketDetail> loading = runBusy<TicketDetail>([service, id]() { return service->repository().detail(id); });
    const TicketDetail detail = co_await std::move(loading);
    if (self) {
      // Messages are stored before setTicket(), whose signals make QML read rows() and locked();
      // the reverse order would show the new ticket with the old messages.
      messages_ = detail.messages;
      setTicket(detail.ticket);
      if (ticket_ && service) {
        QCoro::Task<void> marking = service->markSeen(*ticket_);
        co_await std::move(marking);
      }
      if (self && service) co_await service->refresh();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Needs nothing of the controller, so the failure is shown even if the page has closed
  // meanwhile.
  if (failure) TicketFeedback::error(failure);
}

void TicketChatController::send(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  // Counts the trimmed text: 2000 code units pass, 2001 do not.
  if (trimmed.size() > kMaxReply) {
    // Not sent; the text stays for the user to shorten.
    TicketFeedback::warning("tickets.message.tooLong");
    return;
  }
  // Pointer and text are parameters, not captures: parameters are kept in the coroutine frame,
  // while captures would die with this temporary lambda at the first suspension.
  detachTask([](QPointer<TicketChatController> self, QString t) -> QCoro::Task<void> {
    if (!self) co_return;
    QCoro::Task<bool> replying = self->reply(std::move(t));
    const bool sent = co_await std::move(replying);
    if (sent && self) emit self->replySent();
  }(this, trimmed), QStringLiteral("ticket reply"));
}

QCoro::Task<bool> TicketChatController::reply(QString text) {
  text = text.trimmed();
  // While one reply is under way a second returns false without a toast, so send() emits no
  // replySent() for it.
  if (text.isEmpty() || sending_ || !service_) co_return false;
  QPointer<TicketChatController> self(this);
  QPointer<TicketService> service = service_;
  setSending(true);
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> request = service->repository().reply(ticketId_, text);
    const bool accepted = co_await std::move(request);
    if (!accepted) refused();
    // load() handles its own failures, so a reload that goes wrong does not turn an accepted reply
    // into a failed one. sending_ stays set until the reload ends.
    if (self) co_await self->load();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) TicketFeedback::error(failure);
  if (self) self->setSending(false);
  co_return !failure;
}

void TicketChatController::close() { detachTask(closeTicket(), QStringLiteral("ticket close")); }

QCoro::Task<void> TicketChatController::closeTicket() {
  QPointer<TicketChatController> self(this);
  QPointer<TicketService> service = service_;
  if (!service || ticketId_ <= 0) co_return;
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("tickets.close.confirm.title"));
  options.body = TextLookup::text(QStringLiteral("tickets.close.confirm.body"));
  options.confirmLabel = TextLookup::text(QStringLiteral("tickets.close.confirm.ok"));
  options.destructive = true;
  const qint64 id = ticketId_;
  // Holds the id and a guarded service pointer instead of the controller, so the request does not
  // depend on the page still being open.
  options.action = [service, id]() -> QCoro::Task<void> {
    if (!service) refused();
    const bool accepted = co_await service->repository().close(id);
    if (!accepted) refused();
  };
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  const bool closed = co_await std::move(dialog);
  // The reload fetches the ticket's new state; a dialog that returns false changes nothing here.
  if (closed && self) co_await self->load();
}

}  // namespace vosk
