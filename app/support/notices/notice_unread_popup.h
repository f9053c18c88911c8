#pragma once
#include <QList>
#include <QObject>
#include <QVariantList>

#include "app/shell/home/home_ports.h"

namespace vosk {

// The paging of the unread-notice popup: which notice shows and which the user has seen, in
// the order each was first shown (the first from the start).
class UnreadPopupPager : public QObject {
  Q_OBJECT
  Q_PROPERTY(int index READ index NOTIFY indexChanged)
  Q_PROPERTY(int count READ count CONSTANT)
  Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY indexChanged)
  Q_PROPERTY(bool canNext READ canNext NOTIFY indexChanged)
  Q_PROPERTY(QVariantMap current READ current NOTIFY indexChanged)

 public:
  explicit UnreadPopupPager(QList<Notice> notices, QObject* parent = nullptr);

  int index() const { return index_; }
  int count() const { return int(notices_.size()); }
  bool canPrevious() const { return index_ >= 1; }
  bool canNext() const { return index_ < count() - 1; }
  QVariantMap current() const;
  const QList<int>& viewed() const { return viewed_; }
  QList<Notice> viewedNotices() const;

  // Nothing outside 0..count-1.
  Q_INVOKABLE void goTo(int index);
  Q_INVOKABLE void previous() { goTo(index_ - 1); }
  Q_INVOKABLE void next() { goTo(index_ + 1); }

 signals:
  void indexChanged();

 private:
  QList<Notice> notices_;
  int index_ = 0;
  QList<int> viewed_{0};
};

// The popup after sign-in that pages through the unread notices (the home tab's popup port):
// a modal card over a barrier that taps do not pass. "Got it" and "View all" close it with the
// notices the user paged to; Escape closes it as dismissed.
class NoticeUnreadPopup : public NoticePopupPort {
 public:
  static constexpr const char* kUrl = "qrc:/support/qml/NoticeUnreadPopup.qml";
  static constexpr int kMaxWidth = 520;
  static constexpr int kLingerMs = 1000;

  QCoro::Task<UnreadPopupResult> show(QList<Notice> notices) override;
  // The popup's answer ({"action": "acknowledged" | "viewAll"}; anything else is dismissed).
  static UnreadPopupResult resultOf(const QVariant& answer, const UnreadPopupPager& pager);
};

}  // namespace vosk
