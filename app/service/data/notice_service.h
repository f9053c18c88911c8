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

  NoticeService(NoticeRepository repository, LocalStorage* storage, QObject* parent = nullptr);

  const QList<Notice>& notices() const { return notices_; }
  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }
  // Notice id → its `created_at` when the user read it; survives sign-out.
  const QMap<qint64, qint64>& readMap() const { return readMap_; }
  void setReadMap(QMap<qint64, qint64> map);
  // The notices whose read time (0 when never read) is below their creation time.
  QList<Notice> unreadNotices() const;
  // Records the notice as read at its creation time (now when that is 0).
  void markRead(const Notice& notice);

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
