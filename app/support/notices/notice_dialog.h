#pragma once
#include <QCoro/QCoroTask>
#include <QVariantMap>

#include "app/service/models/notice.h"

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

}  // namespace vosk
