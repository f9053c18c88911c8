/*
 * Runs the popup that pages through unread notices. show() passes a pager to the QML card as a
 * property, paging calls on it move the index and record what was seen, and resultOf() joins the
 * card's answer with that record once the sheet has closed. The pager therefore has to outlive the
 * wait.
 */
#include "app/support/notices/notice_unread_popup.h"

#include "app/foundation/ui_host.h"
#include "app/support/notices/notice_dialog.h"

#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

namespace vosk {

UnreadPopupPager::UnreadPopupPager(QList<Notice> notices, QObject* parent) : QObject(parent), notices_(std::move(notices)) {}

QVariantMap UnreadPopupPager::current() const {
  if (index_ < 0 || index_ >= count()) return {};
  return NoticeDialog::fields(notices_[index_]);
}

QList<Notice> UnreadPopupPager::viewedNotices() const {
  QList<Notice> out;
  // The viewed list starts with index 0 even when there are no notices, hence the range check.
  for (int i : viewed_)
    if (i >= 0 && i < count()) out.append(notices_[i]);
  return out;
}

void UnreadPopupPager::goTo(int index) {
  if (index < 0 || index >= count()) return;
  // Each index is recorded once, at its first showing: paging 0, 1, 0, 1, 2 leaves 0, 1, 2.
  if (!viewed_.contains(index)) viewed_.append(index);
  if (index == index_) return;
  index_ = index;
  emit indexChanged();
}

UnreadPopupResult NoticeUnreadPopup::resultOf(const QVariant& answer, const UnreadPopupPager& pager) {
  // An answer that is no map gives an empty action and so ends as dismissed, which reports no
  // notices even if some were paged to.
  const QString action = answer.toMap().value(QStringLiteral("action")).toString();
  if (action == QLatin1String("acknowledged")) return {UnreadPopupAction::acknowledged, pager.viewedNotices()};
  if (action == QLatin1String("viewAll")) return {UnreadPopupAction::viewAll, pager.viewedNotices()};
  return {UnreadPopupAction::dismissed, {}};
}

QCoro::Task<UnreadPopupResult> NoticeUnreadPopup::show(QList<Notice> notices) {
  UiHost& ui = UiHost::instance();
  if (!ui.hasNavigator() || notices.isEmpty()) co_return UnreadPopupResult{};
  // The pager lives as long as the popup: the card holds it through its properties.
  QPointer<UnreadPopupPager> pager = new UnreadPopupPager(std::move(notices));
  // The pager has no parent; C++ ownership keeps the QML garbage collector from deleting it.
  QQmlEngine::setObjectOwnership(pager.data(), QQmlEngine::CppOwnership);
  SheetOptions options;
  options.dialog = true;
  options.maxWidth = kMaxWidth;
  options.barrierDismisses = false;
  QVariantMap properties;
  properties.insert(QStringLiteral("pager"), QVariant::fromValue<QObject*>(pager.data()));
  QCoro::Task<QVariant> popup = ui.sheet(QString::fromLatin1(kUrl), properties, std::move(options));
  const QVariant answer = co_await std::move(popup);
  // The guarded pointer is null if the pager was destroyed during the wait, and the default result
  // stands in.
  UnreadPopupResult result = pager ? resultOf(answer, *pager) : UnreadPopupResult{};
  // The card still shows the last notice while it fades out.
  if (pager) QTimer::singleShot(kLingerMs, pager.data(), &QObject::deleteLater);
  co_return result;
}

}  // namespace vosk
