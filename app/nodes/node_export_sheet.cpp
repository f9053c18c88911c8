/*
 * Fetches a subscribe link once per sheet and copies it on request. load starts the detached
 * fetch, its end clears loading_ whether or not a link came, and copyLink works only once there is
 * one.
 */
#include "app/nodes/node_export_sheet.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace vosk {

NodeExportSheet::NodeExportSheet(SubscribeUrlApi* api, Clipboard clipboard, QObject* parent)
    : QObject(parent), api_(api), clipboard_(std::move(clipboard)) {
  if (!clipboard_)
    clipboard_ = [](const QString& text) {
      // The clipboard is looked up at each copy, not when the sheet is built.
      if (auto* board = QGuiApplication::clipboard()) board->setText(text);
    };
}

QString NodeExportSheet::warning() const {
  // The minutes are named only after loading, when the limit is on and at least one minute;
  // otherwise the general warning stands.
  if (!loading_ && url_ && url_->ttlEnabled && url_->ttlMinutes >= 1)
    return TextLookup::text(QStringLiteral("nodes.export.warning_ttl"),
                            {{QStringLiteral("minutes"), QString::number(url_->ttlMinutes)}});
  return TextLookup::text(QStringLiteral("nodes.export.warning"));
}

QCoro::Task<void> NodeExportSheet::loadSubscribeUrl() {
  QPointer<NodeExportSheet> self(this);
  std::optional<SubscribeUrl> answer;
  if (api_) {
    try {
      QCoro::Task<SubscribeUrl> fetch = api_->fetch();
      answer = co_await std::move(fetch);
    } catch (...) {
      // The button says the link is unavailable; closing and opening the sheet tries again.
    }
  }
  // The sheet may have been closed during the fetch, so members are touched only after this.
  if (!self) co_return;
  url_ = std::move(answer);
  loading_ = false;
  emit changed();
}

void NodeExportSheet::load() {
  if (started_) return;
  started_ = true;
  detachTask(loadSubscribeUrl(), QStringLiteral("subscribe link"));
}

void NodeExportSheet::copyLink() {
  if (copied_ || !hasLink()) return;
  // Set first so that a second press does not copy and close again.
  copied_ = true;
  emit changed();
  clipboard_(url_->subscribeUrl);
  // Handlers may destroy the sheet, so the copy is done before and no member is used after.
  emit closeRequested();
  UiHost::instance().toast(AppToastType::success, TextLookup::text(QStringLiteral("nodes.export.copied")));
}

}  // namespace vosk
