#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/referral/activity/activity_presenter.h"

namespace vosk {

// The celebration dialog of rewards: a burst over the header, the title and subtitle, one row
// per reward (or the empty text), and OK. A tap outside closes it too.
class ActivityRewardDialog {
 public:
  static constexpr const char* kBodyUrl = "qrc:/referral/qml/activity/RewardDialogBody.qml";
  // Completes when the dialog has closed; at once, showing nothing, without a navigator.
  static QCoro::Task<void> show(QString emptyText, QList<RewardDialogItem> items, QString subtitle, QString title);
};

}  // namespace vosk
