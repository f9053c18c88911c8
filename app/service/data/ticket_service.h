#pragma once
#include "app/foundation/session_ports.h"
#include "app/service/data/shared_refresh.h"
#include "app/service/models/ticket.h"
#include "app/service/data/ticket_repository.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <optional>
#include <vector>

namespace vosk {

class LocalStorage;

// The first page of the user's support tickets (further pages through loadMore), and which
// replies the user has seen.
class TicketService : public QObject, public AccountResetAt<AccountResetSlot::ticketService> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
  Q_PROPERTY(int seenVersion READ seenVersion NOTIFY seenVersionChanged)
 public:
  static constexpr qint64 kRetryMs = 3'000;
  static constexpr const char* kSeenKey = "tickets_seen";

  // Loads the stored seen marks at once.
  TicketService(TicketRepository repository, LocalStorage* storage, QObject* parent = nullptr);

  const QList<Ticket>& tickets() const { return tickets_; }
  bool loading() const { return loading_; }
  bool loadingMore() const { return loadingMore_; }
  bool hasMore() const { return hasMore_; }
  qint64 total() const { return total_; }
  int page() const { return page_; }
  int seenVersion() const { return seenVersion_; }
  const QMap<qint64, qint64>& seenMap() const { return seenMap_; }
  void setSeenMap(QMap<qint64, qint64> map);
  // An open ticket awaiting the user whose staff reply is newer than its seen mark (or, without
  // an update time, a ticket never opened here).
  bool isUnseenReply(const Ticket& ticket) const;
  bool hasUnseenReply() const;
  // The first loaded open ticket: only one may be open at a time.
  std::optional<Ticket> openTicket() const;
  // Records the ticket as seen in its current state (its update time, or now without one) and
  // stores the marks; a mark never moves back, and an unchanged one is not written again.
  QCoro::Task<void> markSeen(Ticket ticket);
  // The stored marks; unreadable text is logged and leaves the marks as they are.
  void loadSeenState();
  QCoro::Task<void> saveSeenState();
  TicketRepository& repository() { return repository_; }

  QCoro::Task<void> refresh();  // never fails
  QCoro::Task<void> refreshAll();
  // Appends the next page when there is one and none is loading; a failure shows the error
  // toast. Never throws.
  QCoro::Task<void> loadNextPage();
  void resetForLogout() override;

 signals:
  void ticketsChanged();
  void loadingChanged();
  void loadingMoreChanged();
  void hasMoreChanged();
  void totalChanged();
  void seenVersionChanged();

 private:
  void setLoading(bool value);
  void setLoadingMore(bool value);
  void setTotals(qint64 total);
  void replace(ListPage<Ticket> page);

  TicketRepository repository_;
  LocalStorage* storage_;
  SharedRefresh refresh_;
  QList<Ticket> tickets_;
  QMap<qint64, qint64> seenMap_;
  bool loading_ = false;
  bool loadingMore_ = false;
  bool hasMore_ = false;
  qint64 total_ = 0;
  int page_ = 1;
  int seenVersion_ = 0;
  int generation_ = 0;
};

}  // namespace vosk
