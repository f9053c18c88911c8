#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace vosk {

class TicketService;

// The tickets screen ("/tickets"): the cards of the shared ticket list with their status and
// new-reply marks, paging, and filing a new ticket (only while none is open). A filed ticket is
// only counted as filed when the service answers yes.
class TicketListController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
  Q_PROPERTY(bool hasOpenTicket READ hasOpenTicket NOTIFY cardsChanged)
  Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)

 public:
  static constexpr const char* kCreateSheetUrl = "qrc:/support/qml/TicketCreateSheet.qml";
  static constexpr int kMaxSubject = 200;
  static constexpr int kMaxMessage = 2000;

  // Fetches the first page when the list is empty.
  explicit TicketListController(TicketService* service, QObject* parent = nullptr);

  QVariantList cards() const { return cards_; }
  bool loading() const;
  bool loadingMore() const;
  bool hasMore() const;
  bool hasOpenTicket() const;
  bool creating() const { return creating_; }

  Q_INVOKABLE void refresh();
  Q_INVOKABLE void loadMore();
  Q_INVOKABLE void openTicket(qint64 id);
  Q_INVOKABLE void openCreateSheet();
  QCoro::Task<void> openCreateSheetTask();
  // The create sheet's submit: the checks of the form, then create(); emits created() when done.
  Q_INVOKABLE void submit(const QString& subject, const QString& message, int level);
  QCoro::Task<bool> submitTask(QString subject, QString message, int level);
  // Files the ticket and refreshes the list; false (after the error toast) when it failed or a
  // creation already runs.
  QCoro::Task<bool> create(int level, QString message, QString subject);

 signals:
  void cardsChanged();
  void stateChanged();
  void creatingChanged();
  void created();

 private:
  void rebuild();
  void setCreating(bool v);

  QPointer<TicketService> service_;
  QVariantList cards_;
  bool creating_ = false;
};

}  // namespace vosk
