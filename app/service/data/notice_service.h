#pragma once
#include "app/foundation/session_ports.h"
#include "app/service/models/notice.h"
#include "app/service/data/notice_repository.h"
#include "app/service/data/shared_refresh.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <vector>

namespace vosk {

class LocalStorage;

// The provider's notices for the signed-in user, and the user's read marks.
class NoticeService : public QObject, public AccountResetAt<AccountResetSlot::noticeService> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
 public:
  static constexpr qint64 kRetryMs = 3'000;
  // The read marks belong to the device: the key outlives every sign-out.
  static constexpr const char* kReadKey = "notices_read";

  // Loads the stored read marks at once.
  NoticeService(NoticeRepository repository, LocalStorage* storage, QObject* parent = nullptr);

  const QList<Notice>& notices() const { return notices_; }
  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }
  // Notice id → the notice's `updated_at` when the user read it (the time of reading when it had
  // none); survives sign-out.
  const QMap<qint64, qint64>& readMap() const { return readMap_; }
  void setReadMap(QMap<qint64, qint64> map);
  // The notices changed since they were read (or never read), in list order. A notice without
  // `updated_at` is never unread.
  QList<Notice> unreadNotices() const;
  bool isUnread(const Notice& notice) const;
  // Records the notice as read in its current state and stores every mark; a failed write
  // reaches the caller, the mark stays in memory.
  QCoro::Task<void> markRead(Notice notice);
  // Every loaded notice at once, one write.
  QCoro::Task<void> markAllRead();
  // The stored marks; unreadable text is logged and leaves the marks as they are.
  void loadReadState();
  QCoro::Task<void> saveReadState();

  QCoro::Task<void> refresh();  // never fails
  QCoro::Task<void> refreshAll();
  void resetForLogout() override;

 signals:
  void noticesChanged();
  void loadingChanged();
  void loadedChanged();
  void readMapChanged();

 private:
  void setLoading(bool value);
  void apply(QList<Notice> notices);

  NoticeRepository repository_;
  LocalStorage* storage_;
  SharedRefresh refresh_;
  QList<Notice> notices_;
  QMap<qint64, qint64> readMap_;
  bool loading_ = false;
  bool loaded_ = false;
  int generation_ = 0;
};

}  // namespace vosk
