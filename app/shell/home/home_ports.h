#pragma once
// What the home tab reaches of the screens of other libraries: the unread-notice popup, the TV
// sheet and the subscription card's flows.
#include <QList>
#include <QCoro/QCoroTask>

#include "app/service/models/notice.h"

namespace vosk {

enum class UnreadPopupAction { viewAll, acknowledged, dismissed };

struct UnreadPopupResult {
  UnreadPopupAction action = UnreadPopupAction::dismissed;
  QList<Notice> notices;  // the notices the popup showed
};

class NoticePopupPort {
 public:
  virtual ~NoticePopupPort() = default;
  // Without a context to show it in: dismissed with no notices.
  virtual QCoro::Task<UnreadPopupResult> show(QList<Notice> notices) = 0;
};

// The home top bar's TV entry: the TV sheet over its controller, made on first use. Nothing
// registered: the entry opens the "/tv-push" route instead.
class TvPushEntryPort {
 public:
  virtual ~TvPushEntryPort() = default;
  virtual void openTvPushSheet() = 0;
};

// The subscription card's flows, which live with the shell's screens: the renewal of the current
// plan and the options for a used-up quota. Nothing registered: no flow to start.
class SubscriptionFlowsPort {
 public:
  virtual ~SubscriptionFlowsPort() = default;
  virtual void renewSubscription() = 0;
  virtual void showDepletedOptions() = 0;
};

}  // namespace vosk
