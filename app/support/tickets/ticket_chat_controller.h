#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantList>
#include <optional>

#include "app/service/models/ticket.h"
#include "app/service/models/ticket_message.h"
#include "app/shell/common/base_controller.h"

namespace vosk {

class TicketService;

// One ticket's conversation ("/tickets/chat/:id"): the ticket and its messages, marking it
// seen, replying (only after support answered), and closing it. A reply or close the service
// answers with no is a failure; a ticket id of 0 or less is never asked for.
class TicketChatController : public BaseController {
  Q_OBJECT
  Q_PROPERTY(qint64 ticketId READ ticketId NOTIFY ticketChanged)
  Q_PROPERTY(bool hasTicket READ hasTicket NOTIFY ticketChanged)
  Q_PROPERTY(QString title READ title NOTIFY ticketChanged)
  Q_PROPERTY(QString statusKey READ statusKey NOTIFY ticketChanged)
  Q_PROPERTY(QString statusTone READ statusTone NOTIFY ticketChanged)
  Q_PROPERTY(bool isClosed READ isClosed NOTIFY ticketChanged)
  Q_PROPERTY(QString closedAt READ closedAt NOTIFY ticketChanged)
  Q_PROPERTY(bool locked READ locked NOTIFY conversationChanged)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY conversationChanged)
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

 public:
  static constexpr int kMaxReply = 2000;

  explicit TicketChatController(TicketService* service, QObject* parent = nullptr);

  qint64 ticketId() const { return ticketId_; }
  const std::optional<Ticket>& ticket() const { return ticket_; }
  const QList<TicketMessage>& messages() const { return messages_; }
  bool hasTicket() const { return ticket_.has_value(); }
  QString title() const;
  QString statusKey() const;
  QString statusTone() const;
  bool isClosed() const { return ticket_ && ticket_->status == 1; }
  QString closedAt() const;
  bool locked() const { return ticket_ && ticket_->replyStatus == 0 && !messages_.isEmpty(); }
  QVariantList rows() const;
  bool sending() const { return sending_; }

  // The ticket from the shared list fills the header at once; then the conversation loads.
  QCoro::Task<void> open(qint64 id);
  Q_INVOKABLE void openId(const QString& idText);
  // Never fails outwards: a failure is an error toast.
  QCoro::Task<void> load();
  QCoro::Task<bool> reply(QString text);
  // The composer's send: emits replySent() once the reply went out (the field then empties).
  Q_INVOKABLE void send(const QString& text);
  QCoro::Task<void> closeTicket();
  Q_INVOKABLE void close();

 signals:
  void ticketChanged();
  void conversationChanged();
  void sendingChanged();
  void replySent();

 private:
  void setTicket(std::optional<Ticket> ticket);
  void setSending(bool v);

  QPointer<TicketService> service_;
  qint64 ticketId_ = 0;
  std::optional<Ticket> ticket_;
  QList<TicketMessage> messages_;
  bool sending_ = false;
};

}  // namespace vosk
