#pragma once
#include <QCoro/QCoroTask>
#include <QVariantMap>

#include "app/service/models/notice.h"
#include "app/shell/home/notice_dialogs.h"

namespace vosk {

// One notice in full: its title, its date, the rendered body in a scrolling area and an OK
// button, in a modal card that a tap outside closes.
class NoticeDialog {
 public:
  static constexpr const char* kUrl = "qrc:/support/qml/NoticeDialog.qml";
  static constexpr int kMaxWidth = 560;

  // Completes when the dialog closes; at once without a window.
  static QCoro::Task<void> show(Notice notice);
  // What the notice pieces of the screens show of a notice: title, date text ("" before 1),
  // content.
  static QVariantMap fields(const Notice& notice);
};

// The dialog as the screens that point at a notice find it in the registry.
class NoticeDialogPort : public NoticeDialogs {
 public:
  QCoro::Task<void> show(Notice notice) override { return NoticeDialog::show(std::move(notice)); }
};

}  // namespace vosk
