#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace vosk {

class NoticeService;
struct Notice;

// The notices screen ("/notifications"): the rows of the notice list with their unread marks
// and plain-text previews, "Mark all read", and opening one notice at a time in its dialog,
// which marks it read when it closes.
class NoticesController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool canMarkAllRead READ canMarkAllRead NOTIFY rowsChanged)
  Q_PROPERTY(bool opening READ opening NOTIFY openingChanged)

 public:
  // Fetches the notices when none have been loaded since start or sign-out.
  explicit NoticesController(NoticeService* service, QObject* parent = nullptr);

  QVariantList rows() const { return rows_; }
  bool loading() const;
  bool canMarkAllRead() const;
  bool opening() const { return opening_; }

  Q_INVOKABLE void refresh();
  Q_INVOKABLE void markAllRead();
  Q_INVOKABLE void openNotice(int index);
  // Shows the dialog, then marks the notice read; a second call while one is open is ignored.
  // The failure of the marking goes to the caller.
  QCoro::Task<void> openNoticeTask(int index);

 signals:
  void rowsChanged();
  void loadingChanged();
  void openingChanged();

 private:
  void rebuild();
  QString previewOf(const Notice& notice);
  void setOpening(bool opening);

  QPointer<NoticeService> service_;
  QVariantList rows_;
  QHash<qint64, QPair<QString, QString>> previews_;  // id → (content, preview)
  bool opening_ = false;
};

}  // namespace vosk
